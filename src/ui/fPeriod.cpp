/*
 * Lets the user pick logs of a folder either by a range of days or by hand in the list, and keeps
 * the two in step. Fill loads the list and chooses the starting days; from then on a change of
 * days reselects files, and a change of selection moves the days, with Syncing stopping one from
 * setting off the other. Times not yet known are found on a background thread, which posts them
 * back to the dialog's thread. Generation marks the filling they belong to, so late results are
 * dropped. List rows and Logs share their indexes, which sorting or inserting rows would break.
 */
#include "fPeriod.h"

#include "FileNames.h"
#include "MyUtils.h"
#include "QtText.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QDate DateOfDay(std::int64_t day) {
    const TCivilDate date = CivilFromDays(day);
    return QDate(date.Year, date.Month, date.Day);
}

std::int64_t DayOfDate(const QDate& date) {
    return DaysFromCivil(date.year(), date.month(), date.day());
}

QString TimeText(const std::optional<TCivilSeconds>& t) {
    return t ? QString::fromStdString(FormatCivilDateTime(*t)) : QString();
}

// A time still being found shows as an ellipsis.
QString TimeText(bool pending, const std::optional<TCivilSeconds>& t) {
    return pending ? QString(QChar(0x2026)) : TimeText(t);
}

// Below 1 MiB the size is rounded up to whole units of 1024 bytes, so a small file does not show
// as zero: 1 byte gives 1, 1025 bytes give 2. From there on it has one decimal: 1572864 bytes give
// 1.5.
QString SizeText(std::uint64_t size) {
    if (size < (std::uint64_t{1} << 20))
        return Ru("%1 КБ").arg((size + 1023) / 1024);
    return Ru("%1 МБ").arg(static_cast<double>(size) / (1 << 20), 0, 'f', 1);
}

} // namespace

// Delegates first, so the widgets exist by the time Fill uses them.
TFormPeriod::TFormPeriod(const std::vector<TFolderLog>& logs, const std::string& current,
                         QWidget* parent)
    : TFormPeriod(parent) {
    Fill(logs, current);
}

TFormPeriod::TFormPeriod(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Ru("Журналы за период"));
    List = new QTreeWidget(this);
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setHeaderLabels({Ru("Файл"), Ru("Первая запись"), Ru("Последняя запись"), Ru("Размер")});
    List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    edFrom = new QDateEdit(this);
    edTo = new QDateEdit(this);
    for (QDateEdit* edit : {edFrom, edTo}) {
        edit->setDisplayFormat("dd.MM.yyyy");
        edit->setCalendarPopup(true);
    }
    auto* days = new QHBoxLayout;
    auto* from = new QLabel(Ru("&с"), this);
    from->setBuddy(edFrom);
    auto* to = new QLabel(Ru("п&о"), this);
    to->setBuddy(edTo);
    days->addWidget(from);
    days->addWidget(edFrom);
    days->addWidget(to);
    days->addWidget(edTo);
    days->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    butOpen = buttons->addButton(Ru("Открыть"), QDialogButtonBox::AcceptRole);
    butCancel = buttons->addButton(Ru("Отмена"), QDialogButtonBox::RejectRole);
    butOpen->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addLayout(days);
    layout->addWidget(buttons);
    resize(560, 360);

    connect(edFrom, &QDateEdit::dateChanged, this, [this] { DaysChanged(); });
    connect(edTo, &QDateEdit::dateChanged, this, [this] { DaysChanged(); });
    connect(List, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    butOpen->setEnabled(false);
}

// The thread posts to this object, and destroying a std::thread that is still joinable ends the
// program.
TFormPeriod::~TFormPeriod() {
    StopFindingTimes();
}

// Accepting and rejecting both come through here, so the search ends with the dialog. The
// selection stays, for Chosen to be called afterwards.
void TFormPeriod::done(int result) {
    StopFindingTimes();
    QDialog::done(result);
}

void TFormPeriod::Fill(const std::vector<TFolderLog>& logs, const std::string& current) {
    // Must come before Logs changes: results of the old search carry indexes into the old list.
    StopFindingTimes();
    // Clearing the list may report a changed selection while Logs already holds the new files and
    // their rows do not exist yet; SelectionChanged would then reach for missing items.
    Syncing = true;
    Logs = logs;
    List->clear();
    for (const auto& log : Logs) {
        auto* item = new QTreeWidgetItem(List);
        item->setText(0, ToQString(FileNameToText(FileNamePart(log.Path))));
        item->setText(1, TimeText(log.FirstPending, log.First));
        item->setText(2, TimeText(log.LastPending, log.Last));
        item->setText(3, SizeText(log.Size));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }

    // The days of the open log's file, else those of the file that reaches the latest day.
    const TFolderLog* pick = nullptr;
    // Files without known days are passed over, and LastDay is read on the understanding that it
    // is set whenever FirstDay is. Of files ending on days 100 and 103 the second is picked,
    // unless the open log is among them; on a tie the earlier in the list stays.
    for (const auto& log : Logs) {
        if (!log.FirstDay)
            continue;
        if (log.Path == current) {
            pick = &log;
            break;
        }
        if (!pick || *log.LastDay > *pick->LastDay)
            pick = &log;
    }
    if (pick) {
        const QSignalBlocker a(edFrom), b(edTo);
        edFrom->setDate(DateOfDay(*pick->FirstDay));
        edTo->setDate(DateOfDay(*pick->LastDay));
    }
    Syncing = false;
    if (pick)
        DaysChanged();
    // Without a picked file DaysChanged has not run, so the button is set from the selection
    // itself.
    butOpen->setEnabled(!List->selectedItems().isEmpty());
    FindTimes();
}

// Copies the paths and indexes, so the thread does not read Logs while the dialog changes it.
// Finder must not be joinable here, since assigning over a running thread ends the program; Fill
// stops the old one first.
void TFormPeriod::FindTimes() {
    std::vector<std::pair<std::size_t, std::string>> pending;
    for (std::size_t i = 0; i < Logs.size(); ++i)
        if (Logs[i].FirstPending)
            pending.emplace_back(i, Logs[i].Path);
    if (pending.empty())
        return;
    // A new flag for each search, shared with the thread, so that starting again does not revive a
    // stopped one.
    StopFinder = std::make_shared<std::atomic<bool>>(false);
    Finder = std::thread([this, pending = std::move(pending), stop = StopFinder,
                          generation = Generation] {
        // Delivered on the dialog's thread, and dropped with the dialog.
        const auto deliver = [&](std::size_t index, bool last, std::optional<TCivilSeconds> t) {
            QMetaObject::invokeMethod(
                this, [this, generation, index, last, t] { TakeTime(generation, index, last, t); },
                Qt::QueuedConnection);
        };
        // First times are delivered for the whole list before the search for last times begins,
        // and files that gave no first time are left out of it.
        std::vector<std::pair<std::size_t, std::string>> dated;
        for (const auto& file : pending) {
            if (stop->load())
                return;
            const auto first = CompressedLogFirstTime(file.second);
            deliver(file.first, false, first);
            if (first)
                dated.push_back(file);
        }
        for (const auto& file : dated) {
            const auto last = CompressedLogLastTime(file.second, *stop);
            // Checked again because a stop may have cut the search short, and its result must not
            // be taken for the file's last time.
            if (stop->load())
                return;
            deliver(file.first, true, last);
        }
    });
}

// The generation moves on even when no thread is left to join, as times from a finished search may
// still wait in the event queue. The join cannot deadlock: the thread only posts its results and
// does not wait for them to be taken.
void TFormPeriod::StopFindingTimes() {
    ++Generation;
    if (!Finder.joinable())
        return;
    StopFinder->store(true);
    Finder.join();
}

void TFormPeriod::TakeTime(std::uint64_t generation, std::size_t index, bool last,
                           std::optional<TCivilSeconds> time) {
    if (generation != Generation || index >= Logs.size())
        return;
    // A selection the days made follows the file's days as they become known; one made by hand
    // stays as it is.
    const bool byDays =
        Chosen() == LogsOfPeriod(Logs, DayOfDate(edFrom->date()), DayOfDate(edTo->date()));
    // The log changes only after byDays is worked out. If the days had selected two files and this
    // time brought a third into the period, comparing afterwards would find two against three and
    // take the selection for one made by hand.
    TFolderLog& log = Logs[index];
    if (last)
        log.TakeLastTime(time);
    else
        log.TakeFirstTime(time);
    QTreeWidgetItem* item = List->topLevelItem(static_cast<int>(index));
    item->setText(1, TimeText(log.FirstPending, log.First));
    item->setText(2, TimeText(log.LastPending, log.Last));
    if (byDays)
        DaysChanged();
}

void TFormPeriod::DaysChanged() {
    if (Syncing)
        return;
    Syncing = true;
    const std::int64_t from = DayOfDate(edFrom->date()), to = DayOfDate(edTo->date());
    const auto paths = LogsOfPeriod(Logs, from, to);
    List->clearSelection();
    for (std::size_t i = 0; i < Logs.size(); ++i)
        if (std::find(paths.begin(), paths.end(), Logs[i].Path) != paths.end())
            List->topLevelItem(static_cast<int>(i))->setSelected(true);
    butOpen->setEnabled(!paths.empty());
    Syncing = false;
}

// Widens the days to span the selected files: files of days 10 to 11 and 14 to 15 give 10 to 15.
// Syncing keeps the date changes from calling DaysChanged, which would also select a file of day
// 12 that the user left out.
void TFormPeriod::SelectionChanged() {
    if (Syncing)
        return;
    Syncing = true;
    std::optional<std::int64_t> first, last;
    for (std::size_t i = 0; i < Logs.size(); ++i)
        if (List->topLevelItem(static_cast<int>(i))->isSelected() && Logs[i].FirstDay) {
            first = std::min(first.value_or(*Logs[i].FirstDay), *Logs[i].FirstDay);
            last = std::max(last.value_or(*Logs[i].LastDay), *Logs[i].LastDay);
        }
    // When no selected file has known days, the dates stay as they were.
    if (first) {
        edFrom->setDate(DateOfDay(*first));
        edTo->setDate(DateOfDay(*last));
    }
    butOpen->setEnabled(!List->selectedItems().isEmpty());
    Syncing = false;
}

// The paths come in the list's order, not the order of clicking. TakeTime compares them with
// LogsOfPeriod's result element by element, and OpenLogs takes the last one as the current log.
std::vector<std::string> TFormPeriod::Chosen() const {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < Logs.size(); ++i)
        if (List->topLevelItem(static_cast<int>(i))->isSelected())
            paths.push_back(Logs[i].Path);
    return paths;
}
