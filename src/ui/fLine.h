#pragma once
// The line window "Строка журнала": the current row's record with its fields labelled and its
// whole message wrapped, selectable and copyable. One instance, not modal; it follows the grid's
// current row while open. A message of megabytes shows its first megabyte at once; the rest is
// read on request in slices between paints. Nothing is read while a load or rebuild is under
// way, and what was shown of a log loaded anew is dropped.

#include "LineRecord.h"

#include <QDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TLogView;

class TMessageEdit;

// A copy of part of the message, as the clipboard holds it. Its text is built from the view only
// when a program asks for it, so a selection of megabytes is not held twice over: the X11
// platform takes every selection made, for the middle button, and a copy holds it once more.
// Before the view changes, the copy takes its text as Windows-1251 bytes, half the memory.
class TMessageCopy : public QMimeData {
public:
    TMessageCopy(const TMessageEdit& edit, int from, int to);
    QStringList formats() const override;
    // Takes the text out of the view now: the view is about to change. A copy of the same part
    // taken before is shared, not made again (the X11 selection and the clipboard often hold
    // the same part).
    void Detach(const TMessageCopy* same = nullptr);
    bool SamePart(const TMessageCopy& other) const { return From == other.From && To == other.To; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const TMessageEdit* Edit;
    int From, To;
    std::shared_ptr<const std::string> Bytes;
};

// The message: blocks of the text view are cut where TMessageBlocks cuts them, and an LF of the
// line shows as a line break; a copy gives the message's own characters back, without the cuts.
class TMessageEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMessageEdit(QWidget* parent = nullptr);
    ~TMessageEdit() override;
    // Appends message bytes (Windows-1251).
    void AppendMessage(std::string_view bytes);
    void ClearMessage();
    // The message as shown, with its own line ends: what a copy of all of it gives.
    QString MessageText() const;
    // The selection as a copy gives it.
    QString SelectedMessage() const;
    // The message's characters between the view's positions `from` and `to`, as a copy gives
    // them: in pieces of a block or less, so that no second copy of the whole is needed.
    void ForEachPiece(int from, int to, const std::function<void(const QString&)>& piece) const;
    QString MessageBetween(int from, int to) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool Empty = true;
    // The copies of the clipboard that still read from this view.
    mutable std::vector<QPointer<TMessageCopy>> Copies;
    void DetachCopies();
};

class TFormLine : public QDialog {
    Q_OBJECT
public:
    // `busy` tells when a load or rebuild is under way: nothing may read the log then.
    TFormLine(const TLogView& view, std::function<bool()> busy, QWidget* parent);
    ~TFormLine() override;

    // Shows the record of the grid's current row now (or once the work under way has ended).
    void ShowCurrentRow();
    // The current row moved or the rows were rebuilt: shown once events are handled.
    void Follow();
    // A load is under way; once it has ended, a log loaded anew drops what was shown.
    void Freeze();
    void Thaw();
    // Reads the rest of a long message in slices from the event loop.
    void LoadRest();
    bool Loading() const;
    // What is shown, for the window's readers and tests.
    const TLineRecord* Shown() const { return Record.get(); }

    // Bytes read for the first showing, and at most per slice of the rest.
    static constexpr std::size_t SliceBytes = std::size_t{1} << 20;
    // A slice ends once this much time has passed, so the window keeps painting.
    static constexpr int SliceMs = 20;

    QLineEdit *edKind, *edDate, *edTime, *edLC, *edThread;
    TMessageEdit* edMessage;
    QLabel* lblLength;
    QPushButton* btnLoadRest;

protected:
    void hideEvent(QHideEvent*) override;

private:
    void ShowRecord(std::optional<std::uint64_t> record);
    void Clear(const QString& note = {});
    void LoadSlice();
    void ShowLength();
    // The file no longer holds what the load read: nothing of the line stays.
    void ReadFailed();

    const TLogView& View;
    std::function<bool()> Busy;
    std::unique_ptr<TLineRecord> Record;
    QTimer* FollowTimer;
    QTimer* SliceTimer;
    bool Frozen = false;
};
