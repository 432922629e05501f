#pragma once
// The entries of the error list, derived from the view on demand: three hundred thousand errors
// cost no widget items, only their grid rows.

#include <QAbstractListModel>
#include <cstddef>

class QComboBox;
class QWidget;
class TLogView;

class TErrorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TErrorListModel(const TLogView& view, QObject* parent = nullptr)
        : QAbstractListModel(parent), View(view) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The view's error rows were rebuilt.
    void Reset();
    // The same, when the first `kept` entries are as they were: entries only added after them
    // are announced as such, so that an open list keeps its highlighted entry, and a rebuild
    // that changed nothing announces nothing.
    void Rebuilt(std::size_t kept);
    // Until Thaw, entries are not read from the view, whose rows may name records of a log
    // being loaded: the entry shown (`current`) keeps its text, the others show none.
    void Freeze(int current);
    void Thaw();

private:
    const TLogView& View;
    // The entries announced to the list: the view's rows change during a rebuild, before it is
    // told.
    int Rows = 0;
    bool Frozen = false;
    int FrozenRow = -1;
    QVariant FrozenText;
};

// The error list's box over `model`, which it takes: red entries, a drop-down list below it.
QComboBox* MakeErrorListBox(TErrorListModel& model, QWidget* parent);
