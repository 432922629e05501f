#pragma once
// The summary window "Сводка": the counts of the rows the grid shows (TSummary), one list per tab;
// a double click or Enter on a row sets the filter value it stands for, Ctrl+C copies every list
// as tab-separated text. One instance, not modal; it counts again after every rebuild while open.
// Nothing is read while a load or rebuild is under way.

#include "Summary.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TFormSummary : public QDialog {
    Q_OBJECT
public:
    // `busy` tells when nothing may read the log; `runLong` runs a count with the progress window
    // that can cancel it; `setFilter` is the filter command of a row.
    TFormSummary(const TLogView& view, std::function<bool()> busy,
                 std::function<void(const std::function<void()>&)> runLong,
                 std::function<void(const TSummaryFilter&)> setFilter, QWidget* parent);

    // The rows were rebuilt: counted again once events are handled, while the window is open.
    void Follow();
    // Counts now (or once the work under way has ended) and shows the lists.
    void Refresh();
    // Ctrl+C: every list to the clipboard.
    void CopyToClipboard();
    // What is shown, for tests.
    const std::vector<TSummaryList>& Lists() const { return Shown; }

    QTabWidget* tabLists;
    std::vector<QTreeWidget*> lvLists; // kinds, launches, threads, hours or days, values
    QLabel* lblRows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();
    void Activate(std::size_t list, QTreeWidgetItem* item);

    const TLogView& View;
    std::function<bool()> Busy;
    std::function<void(const std::function<void()>&)> RunLong;
    std::function<void(const TSummaryFilter&)> SetFilter;
    TSummary Summary;
    std::vector<TSummaryList> Shown;
    QTimer* FollowTimer;
};
