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

    // A compressed file's last time is found by decompressing it whole: on a thread of its own,
    // each file's shown as it comes, so that the list is there at once.
    void FindLastTimes();
    void StopFindingLastTimes();
    void TakeLastTime(std::size_t index, const std::string& path,
                      std::optional<TCivilSeconds> last);

    std::vector<TFolderLog> Logs;
    bool Syncing = false;
    std::thread Finder;
    std::shared_ptr<std::atomic<bool>> StopFinder;
};
