/*
 * Counts the rows of a log view and shows the counts as tabbed tables whose rows can set a filter.
 * Follow arms a timer, the timer runs Refresh, and Refresh counts, stores the lists in Shown and
 * has Fill draw them. Tree rows and the rows of Shown share their indexes, which is how Activate
 * gets from an item back to its filter. The view is held by reference and must outlive the window.
 */
#include "fSummary.h"

#include "PlatformError.h"
#include "QtText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormSummary::TFormSummary(const TLogView& view, std::function<bool()> busy,
                           std::function<void(const std::function<void()>&)> runLong,
                           std::function<void(const TSummaryFilter&)> setFilter, QWidget* parent)
    : QDialog(parent), View(view), Busy(std::move(busy)), RunLong(std::move(runLong)),
      SetFilter(std::move(setFilter)) {
    setWindowTitle(Ru("Сводка"));
    setModal(false);
    setSizeGripEnabled(true);
    resize(460, 360);
    auto* layout = new QVBoxLayout(this);
    tabLists = new QTabWidget(this);
    layout->addWidget(tabLists);
    lblRows = new QLabel(this);
    layout->addWidget(lblRows);
    // The trees are made once and reused by each Fill, which hides the tabs it has no list for; a
    // sixth list would not be shown.
    for (std::size_t list = 0; list < 5; ++list) {
        auto* tree = new QTreeWidget(this);
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        // Key events go to the focused tree rather than the dialog, so the filter has to sit on
        // each tree.
        tree->installEventFilter(this);
        connect(tree, &QTreeWidget::itemActivated, this,
                [this, list](QTreeWidgetItem* item) { Activate(list, item); });
        tabLists->addTab(tree, QString());
        lvLists.push_back(tree);
    }
    FollowTimer = new QTimer(this);
    // Starting a pending timer restarts it, so several Follow calls before the event loop runs end
    // in one count.
    FollowTimer->setSingleShot(true);
    connect(FollowTimer, &QTimer::timeout, this, [this] { Refresh(); });
}

void TFormSummary::Follow() {
    if (isVisible())
        FollowTimer->start(0);
}

void TFormSummary::Refresh() {
    // The rows may name records of a log being loaded, or be half rebuilt: count once it is over.
    if (Busy && Busy()) {
        // Polls every 50 ms through the same timer; a Follow in the meantime merely makes the next
        // check come sooner.
        FollowTimer->start(50);
        return;
    }
    // Stays false both when Update reports failure and when RunLong returns without running the
    // count. The lambda refers to locals, so RunLong must be done with it on return.
    bool counted = false;
    const auto count = [&] {
        counted = Summary.Update(View, ValuesPattern(View.Filter, View.FindText, View.FindRegex));
    };
    if (RunLong)
        RunLong(count);
    else
        count();
    // After an interrupted count only the label changes: Shown and the trees keep the previous
    // lists, still matching each other.
    if (!counted) {
        lblRows->setText(Ru("Подсчет прерван"));
        return;
    }
    Shown = SummaryLists(Summary);
    Fill();
}

void TFormSummary::Fill() {
    lblRows->setText(Ru("Строк: ") + QString::number(Summary.Rows()));
    for (std::size_t list = 0; list < lvLists.size(); ++list) {
        QTreeWidget* tree = lvLists[list];
        const int tab = static_cast<int>(list);
        tabLists->setTabVisible(tab, list < Shown.size());
        if (list >= Shown.size()) {
            tree->clear();
            continue;
        }
        const TSummaryList& shown = Shown[list];
        tabLists->setTabText(tab, ToQString(shown.Title));
        // The row the user stood on stays current when the list keeps as many rows.
        const int current = tree->indexOfTopLevelItem(tree->currentItem());
        // The index had to be read before clear() deletes the items; it is -1 when no row was
        // current. Painting is off until the list is complete.
        tree->setUpdatesEnabled(false);
        tree->clear();
        QStringList headers;
        for (const std::string& column : shown.Columns)
            headers << ToQString(column);
        tree->setHeaderLabels(headers);
        // The counts line up on the right, as numbers do: "Строк" and the columns after it.
        const int firstCount =
            shown.Columns.size() == 4 ? 2 : static_cast<int>(shown.Columns.size()) - 1;
        // Four columns give 2, so columns 2 and 3 go right; with two columns only column 1 does.
        QList<QTreeWidgetItem*> items;
        for (const TSummaryList::TRow& row : shown.Rows) {
            QStringList cells;
            for (const std::string& cell : row.Cells)
                cells << ToQString(cell);
            auto* item = new QTreeWidgetItem(cells);
            const TColour& c = row.Colour;
            for (int col = 0; col < item->columnCount(); ++col) {
                item->setForeground(col, QColor(c.Red, c.Green, c.Blue));
                if (col >= firstCount)
                    item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
            }
            items << item;
        }
        tree->addTopLevelItems(items);
        // A list that became shorter than the old position is left without a restored row.
        if (current >= 0 && current < tree->topLevelItemCount())
            tree->setCurrentItem(tree->topLevelItem(current));
        for (int col = 0; col < tree->columnCount(); ++col)
            tree->resizeColumnToContents(col);
        tree->setUpdatesEnabled(true);
    }
}

void TFormSummary::Activate(std::size_t list, QTreeWidgetItem* item) {
    if (list >= Shown.size() || item == nullptr)
        return;
    // The position serves as index into Shown because Fill adds the items in that order; sorting
    // the tree would break this.
    const int row = lvLists[list]->indexOfTopLevelItem(item);
    if (row < 0 || static_cast<std::size_t>(row) >= Shown[list].Rows.size())
        return;
    const auto& filter = Shown[list].Rows[static_cast<std::size_t>(row)].Filter;
    // Rows without a filter value do nothing. The reference points into Shown, which must not be
    // replaced during the call.
    if (filter && SetFilter)
        SetFilter(*filter);
}

void TFormSummary::CopyToClipboard() {
    // Copies the lists last shown, without counting again.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        throw TPlatformError("Cannot open clipboard");
    clipboard->setText(ToQString(SummaryText(Shown)));
}

bool TFormSummary::eventFilter(QObject* watched, QEvent* event) {
    // The lists would copy their current cell alone: Ctrl+C copies the whole summary.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // Accepting ShortcutOverride keeps a shortcut elsewhere from taking the key; Qt then sends
        // it as a KeyPress, and only that one copies.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                CopyToClipboard();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
