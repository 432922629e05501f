#pragma once
// The period dialog: the log files of a folder under the server's naming schemes, each with its
// first and last time and its size, and the days to open together, as "с" and "по" or as a
// selection in the list. A thin form over the folder's listing.

#include "LogFolder.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QDateEdit;
class QPushButton;
class QTreeWidget;

class TFormPeriod : public QDialog {
    Q_OBJECT
public:
    // Empty until filled.
    explicit TFormPeriod(QWidget* parent);
    ~TFormPeriod() override;
    // Made and filled at once.
    TFormPeriod(const std::vector<TFolderLog>& logs, const std::string& current, QWidget* parent);

    // Lists `logs`, the days of `current` (the open log's file) picked, or the last day listed.
    void Fill(const std::vector<TFolderLog>& logs, const std::string& current);

    QTreeWidget* List;
    QDateEdit *edFrom, *edTo;
    QPushButton *butOpen, *butCancel;

    // The files picked, in the list's order.
    std::vector<std::string> Chosen() const;

private:
    // The files of the days in the edits become the selection.
    void DaysChanged();
    // The days of the files selected become the edits' days.
    void SelectionChanged();

    // The dialog's thread is stopped once it closes.
    void done(int result) override;

    // A compressed file's times are found by decompressing it, on a thread of the dialog's so
    // that the list is there at once: the first times of all of them first, then the last
    // times, which take decompressing each whole; each shown as it comes.
    void FindTimes();
    void StopFindingTimes();
    // A time found for Logs[index] while the listing was `generation`.
    void TakeTime(std::uint64_t generation, std::size_t index, bool last,
                  std::optional<TCivilSeconds> time);

    std::vector<TFolderLog> Logs;
    bool Syncing = false;
    std::thread Finder;
    std::shared_ptr<std::atomic<bool>> StopFinder;
    // Changes with each listing and when the dialog closes: a time found before is dropped.
    std::uint64_t Generation = 0;
};
