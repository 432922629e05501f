#include "LogView.h"

#include "Clock.h"
#include "Cp1251.h"
#include "FileNames.h"
#include "MyUtils.h"
#include "ParallelFilter.h"
#include "PatternSearch.h"
#include "RowFind.h"
#include "TextSearch.h"
#include "Threads.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// The bytes of a line up to the end of its date column.
constexpr std::size_t DateEnd = 11;

bool Contains(const std::string& chars, char c) {
    return chars.find(c) != std::string::npos;
}

// The window's Russian texts in Windows-1251, converted once.
struct TTexts {
    std::string FilterByDate = Cp1251::FromUtf8("Фильтр по &дате");
    std::string FilterByLaunch = Cp1251::FromUtf8("Фильтр по &запуску");
    std::string FilterByThread = Cp1251::FromUtf8("Фильтр по &нити");
    std::string CurrentLog = Cp1251::FromUtf8("Текущий журнал: ");
    std::string FilterPanel = Cp1251::FromUtf8("Фильтр: ");
    std::string TodayPanel = Cp1251::FromUtf8("Сегодня: ");
    std::string TextStopped = Cp1251::FromUtf8(" (текст снят: отмена)");
    // "журнал" after 1, 21, 31 ...; "журнала" after 2-4, 22-24 ...; "журналов" otherwise.
    std::array<std::string, 3> Logs = {Cp1251::FromUtf8("журнал"), Cp1251::FromUtf8("журнала"),
                                       Cp1251::FromUtf8("журналов")};
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

} // namespace

std::string TLogView::CurrentLogPanel() const {
    if (Log.SeriesFiles().size() < 2)
        return Texts().CurrentLog + FileNameToText(FileNamePart(Log.FileName));
    // The record the row moves to: the select-cell notification comes before the move.
    const auto record = static_cast<std::size_t>(std::max<std::int64_t>(SelectedItem, 0));
    return Texts().CurrentLog + FileNameToText(FileNamePart(
                                    record < Log.Count() ? Log.FileNameOf(record) : Log.FileName));
}

std::string TLogView::SeriesCaption() const {
    const std::size_t n = Log.SeriesFiles().size();
    if (n < 2)
        return {};
    // Names given relative to the working folder ("a.log", "./a.log") name it too.
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(Log.FileName, error).lexically_normal().parent_path();
    const std::string name = folder.has_filename() ? folder.filename().string() : folder.string();
    const std::size_t tens = n % 100, ones = n % 10;
    const std::size_t form = tens >= 11 && tens <= 14 ? 2
                             : ones == 1              ? 0
                             : ones >= 2 && ones <= 4 ? 1
                                                      : 2;
    return FileNameToText(name) + " \x97 " + std::to_string(n) + " " + Texts().Logs[form];
}

TLogView::TLogView(const TLog& log, TFilter& filter)
    : Log(log), Filter(filter), Grid(log), Cursor(log) {
    FilterDateItem.Caption = Texts().FilterByDate;
    FilterLCItem.Caption = Texts().FilterByLaunch;
    FilterThreadItem.Caption = Texts().FilterByThread;
    Grid.OnSelectCell = [this](std::size_t row) { CurrentRowMoved(row); };
}

std::size_t TLogView::FirstRecordToVisit() const {
    if (!Built.Valid || Built.Generation != Log.Generation() || Built.Records > Log.Count() ||
        Built.RecordRows != Grid.RecordRows() || Built.Filter != Filter ||
        (Filter.Marked.IsOn() && Built.MarksVersion != RecordMarks.Version()))
        return 0;
    // A reload gives the lines before the first launch line a new tag; rows chosen by their tag
    // must then be chosen again.
    const bool prefixRetagged =
        Built.PrefixTag != Log.PrefixTag() && std::min(Log.PrefixEnd(), Built.Records) > 0;
    if (prefixRetagged && !Filter.FilterLC().empty())
        return 0;
    return Built.Records;
}

namespace {

// Painting stops for a rebuild and resumes however it ends: a window left locked never paints
// again.
class TUpdateLock {
public:
    explicit TUpdateLock(TLogViewListener* listener) : Listener(listener) {
        if (Listener)
            Listener->LockWindowUpdate(true);
    }
    ~TUpdateLock() {
        if (Listener)
            Listener->LockWindowUpdate(false);
    }
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    TLogViewListener* Listener;
};

} // namespace

void TLogView::ShowLog() {
    const TUpdateLock lock(Listener);
    Cancelled = false;
    // Marks belong to a file: only-marked goes with the marks of another, and stays gone should
    // this rebuild be cancelled.
    if (RecordMarks.Follow(Log, Cursor) && Filter.Marked.IsOn()) {
        Filter.Marked.Set(nullptr);
        Built.Filter.Marked.Set(nullptr);
    }
    const std::size_t first = FirstRecordToVisit();
    const TLogGrid::TPlace place = Grid.Place();
    const std::size_t errorRows = ErrorRows.size();
    const std::int64_t selectedRow = SelectedRow;
    const std::uint64_t undecided = Filter.Undecided();
    TNewRows newRows(Log, Grid);
    // Whatever ends the rebuild, nothing is appended to the rows aside after it.
    struct TAsideGuard {
        TNewRows*& Building;
        ~TAsideGuard() { Building = nullptr; }
    } guard{Building};
    if (first == 0) {
        Building = &newRows;
        SelectedRow = -1;
    } else {
        Grid.ResumeAppending();
        const auto row = SelectedItem >= 0
                             ? Grid.RowOfRecord(static_cast<std::uint64_t>(SelectedItem))
                             : std::nullopt;
        SelectedRow = row ? static_cast<std::int64_t>(*row) : -1;
    }
    // The window gets its turn to show progress and to stop the rebuild; true when it stopped
    // it, and the rebuild was undone.
    const auto cancelledAt = [&](std::size_t index) {
        OnProgress(index - first, Log.Count() - first);
        if (!CancelRequested || !CancelRequested())
            return false;
        UndoRebuild(place, errorRows, selectedRow);
        return true;
    };
    const unsigned threads = Threads::Count();
    if (threads > 1 && FilterSuitsThreads(Filter) && first < Log.Count() &&
        Log.Count() - first >= 2 * MinStretchRecords) {
        // The records are decided a slice at a time, each slice over the threads; the window gets
        // its turn while they work, and a stop asked for stops them all.
        if (Filter.RunsPattern() && Listener)
            Listener->PatternRebuildStarted();
        constexpr std::size_t Slice = RebuildSliceRecords;
        for (std::size_t from = first; from < Log.Count();) {
            const std::size_t to = std::min(Log.Count(), (from & ~(Slice - 1)) + Slice);
            const bool passed = FilterOnThreads(
                Log, Filter, from, to, threads,
                [&](std::size_t done) {
                    if (!OnProgress)
                        return false;
                    OnProgress(from + done - first, Log.Count() - first);
                    return CancelRequested && CancelRequested();
                },
                ThreadsPassed);
            if (!passed) {
                UndoRebuild(place, errorRows, selectedRow);
                return;
            }
            for (const std::vector<std::size_t>& part : ThreadsPassed)
                for (const std::size_t index : part)
                    AddRecordRow(index);
            from = to;
        }
    } else if (Filter.RunsPattern()) {
        // A pattern may cost a while on one line: the window gets its turn every few records,
        // after every line the engine gave up on, and within a line that costs.
        std::uint64_t undecidedSeen = undecided;
        if (Listener && first < Log.Count())
            Listener->PatternRebuildStarted();
        TPatternInterrupt interrupt([this] { return LongMatchStopped(); });
        for (std::size_t index = first; index < Log.Count(); ++index) {
            const std::uint64_t undecidedNow = Filter.Undecided();
            if (OnProgress && index > first &&
                ((index & 0x3F) == 0 || undecidedNow != undecidedSeen)) {
                undecidedSeen = undecidedNow;
                const TPatternInterrupt::TAside aside(interrupt);
                if (cancelledAt(index))
                    return;
            }
            AddRecordIfPasses(index);
            if (interrupt.Stopped()) {
                UndoRebuild(place, errorRows, selectedRow);
                return;
            }
        }
    } else if (FilterReadsNoLine(Filter)) {
        // The index alone decides: a slice of records at a time over the threads, the window's
        // turn between slices.
        constexpr std::size_t Slice = RebuildSliceRecords;
        for (std::size_t from = first; from < Log.Count();) {
            if (OnProgress && from > first && cancelledAt(from))
                return;
            const std::size_t to = std::min(Log.Count(), (from & ~(Slice - 1)) + Slice);
            PassOnIndex(Log, Filter, from, to, threads, IndexPassed);
            for (const TPassedStretch& stretch : IndexPassed)
                AddPassedRows(stretch);
            from = to;
        }
    } else {
        // The filter decides a slice of records at a time, the window's turn between slices.
        constexpr std::size_t Slice = RebuildSliceRecords;
        for (std::size_t from = first; from < Log.Count();) {
            if (OnProgress && from > first && cancelledAt(from))
                return;
            const std::size_t to = std::min(Log.Count(), (from & ~(Slice - 1)) + Slice);
            Filter.ForEachMatch(Log, from, to, Cursor,
                                [this](std::size_t index) { AddRecordRow(index); });
            from = to;
        }
    }
    UndecidedLines = Filter.Undecided() - undecided;
    if (Building) {
        Building = nullptr;
        Grid.ReplaceRecordRows(std::move(newRows.Records));
        ErrorRows.swap(newRows.ErrorRows);
    }
    ErrorIndex = -1;
    ErrorRowsKept = first == 0 ? 0 : errorRows;
    Built = {true, Log.Generation(), Log.Count(), Grid.RecordRows(), Filter, Log.PrefixTag()};
    Built.MarksVersion = RecordMarks.Version();
    if (Grid.RowCount() == 1)
        Grid.SetRowCount(2);
    if (Grid.RowCount() == 2)
        Grid.SelectRow(1);
    Grid.SetFixedRows(1);
    Grid.SelectRow(SelectedRow == -1 ? Grid.RowCount() - 1 : static_cast<std::size_t>(SelectedRow));
    if (PlaceToKeep && SelectedRow != -1)
        RestorePlace(*PlaceToKeep);
    SelectedItem = static_cast<std::int64_t>(Grid.RecordIndex(Grid.Row()).value_or(0));
    ResizeColWidth();
    StatusPanels[1] = CurrentLogPanel();
    UpdateFilterMarks();
    StatusPanels[2] = Texts().FilterPanel + Filter.FilterDescription();
    if (TextStoppedFilter && !(*TextStoppedFilter == Filter))
        TextStoppedFilter.reset();
    if (TextStoppedFilter)
        StatusPanels[2] += Texts().TextStopped;
    const TDate today = Today();
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", today.Day, today.Month, today.Year);
    StatusPanels[3] = Texts().TodayPanel + date;
    StatusPanels[0].assign(AutoRefresh ? 1 : 0, '+');
    if (!ErrorRows.empty())
        ErrorIndex = static_cast<int>(ErrorRows.size()) - 1;
    if (Listener)
        Listener->ViewRebuilt();
}

bool TLogView::LongMatchStopped() {
    if (OnLongMatch)
        OnLongMatch();
    return CancelRequested && CancelRequested();
}

void TLogView::SwitchTextOffAfterStop() {
    Filter.SetFilterText("");
    TextStoppedFilter = Filter;
}

void TLogView::UndoRebuild(const TLogGrid::TPlace& place, std::size_t errorRows,
                           std::int64_t selectedRow) {
    if (Building)
        Building = nullptr; // the rows built aside go: the grid never had them
    else
        Grid.Restore(place);
    ErrorRows.resize(errorRows);
    SelectedRow = selectedRow;
    // The command set the filter before the rebuild; the rows shown are still those of the
    // filter they were last built from.
    if (Built.Valid)
        Filter = Built.Filter;
    Cancelled = true;
    UndecidedLines = 0;
    if (Listener)
        Listener->RebuildCancelled();
}

void TLogView::AddRecordIfPasses(std::size_t recordIndex) {
    if (Filter.RecordMatches(Log, recordIndex, Cursor))
        AddRecordRow(recordIndex);
}

void TLogView::AddRecordRow(std::size_t recordIndex) {
    std::size_t row;
    if (Building) {
        Building->Records.PushBack(recordIndex);
        row = Building->Records.Size(); // row r shows record row r - 1
    } else {
        row = Grid.AppendRecordRow(recordIndex);
    }
    if (static_cast<std::int64_t>(recordIndex) == SelectedItem)
        SelectedRow = static_cast<std::int64_t>(row);
    if (Log.Kind(recordIndex) == '!')
        (Building ? Building->ErrorRows : ErrorRows).push_back(row);
}

void TLogView::AddPassedRows(const TPassedStretch& stretch) {
    // Row r shows record row r - 1.
    const std::size_t rowsBefore = Building ? Building->Records.Size() : Grid.RecordRows();
    const std::optional<std::uint64_t> selected =
        SelectedItem >= 0 ? std::optional(static_cast<std::uint64_t>(SelectedItem)) : std::nullopt;
    if (stretch.All) {
        const std::size_t count = stretch.Last - stretch.First;
        if (Building)
            Building->Records.PushRun(stretch.First, count);
        else
            Grid.AppendRecordRun(stretch.First, count);
        if (selected && *selected >= stretch.First && *selected < stretch.Last)
            SelectedRow = static_cast<std::int64_t>(rowsBefore + 1 + (*selected - stretch.First));
    } else {
        for (const std::uint64_t record : stretch.Records)
            if (Building)
                Building->Records.PushBack(record);
            else
                Grid.AppendRecordRow(record);
        const auto& records = stretch.Records;
        if (selected) {
            const auto at = std::lower_bound(records.begin(), records.end(), *selected);
            if (at != records.end() && *at == *selected)
                SelectedRow = static_cast<std::int64_t>(rowsBefore + 1 + (at - records.begin()));
        }
    }
    TErrorRows& errors = Building ? Building->ErrorRows : ErrorRows;
    errors.AppendPlaces(rowsBefore + 1, stretch.ErrorPlaces);
}

void TLogView::UpdateFilterMarks() {
    const std::string& chars = Filter.FilterChars();
    Marks.Filter = !chars.empty() || !Filter.FilterText().empty() ||
                   !Filter.FilterTextOut().empty() || Filter.Time.IsSet();
    Marks.Filter12 = Contains(chars, '+') && Contains(chars, '-');
    Marks.Filter34 = Contains(chars, '>') && Contains(chars, '<');
    Marks.Filter5 = Contains(chars, '@');
    Marks.Filter6 = Contains(chars, '!');
    Marks.MarkedOnly = Filter.Marked.IsOn();
    FilterDateItem.Checked = !Filter.FilterDate().empty();
    FilterLCItem.Checked = !Filter.FilterLC().empty();
    FilterThreadItem.Checked = !Filter.FilterThread().empty();
    Marks.Filter0Enabled = Marks.Filter || FilterDateItem.Checked || FilterLCItem.Checked ||
                           FilterThreadItem.Checked || Marks.MarkedOnly || Filter.Capture.IsOn();
}

void TLogView::ResizeColWidth() {
    // ColCount - 1 grid lines lie between the six columns.
    int width = Grid.ClientWidth - (TLogGrid::ColCount - 1) * Grid.GridLineWidth;
    for (int col = 0; col < TLogGrid::ColCount - 1; ++col)
        width -= Grid.ColWidths[static_cast<std::size_t>(col)];
    Grid.ColWidths[TLogGrid::ColCount - 1] = width;
}

void TLogView::CurrentRowMoved(std::size_t row) {
    const std::string date = Grid.Cell(ColDate, row);
    const std::string lc = Grid.Cell(ColLaunch, row);
    const std::string thread = Grid.Cell(ColThread, row);
    FilterDateItem.Caption = Texts().FilterByDate + ": " + date;
    FilterDateItem.Enabled = !TrimBlanks(date).empty();
    FilterLCItem.Caption = Texts().FilterByLaunch + ": " + lc;
    FilterLCItem.Enabled = !TrimBlanks(lc).empty();
    FilterThreadItem.Caption = Texts().FilterByThread + ": " + thread + " (" + lc + ")";
    FilterThreadItem.Enabled = !TrimBlanks(thread).empty();
    FindNextEnabled = !FindText.empty();
    SelectedItem = static_cast<std::int64_t>(Grid.RecordIndex(row).value_or(0));
    if (Listener)
        Listener->SelectedRowChanged();
}

void TLogView::GoToError() {
    if (ErrorIndex < 0 || static_cast<std::size_t>(ErrorIndex) >= ErrorRows.size())
        return;
    Grid.SelectRow(ErrorRows[static_cast<std::size_t>(ErrorIndex)]);
}

std::string TLogView::ErrorEntry(std::size_t k, std::size_t maxText) const {
    const auto record = Grid.RecordIndex(ErrorRows[k]);
    std::string entry;
    if (record && *record < Log.Count())
        Log.AppendLineText(*record, entry, maxText);
    return entry;
}

TCellColours TLogView::RowColours(std::size_t row, TCellState state) const {
    const auto record = Grid.RecordIndex(row);
    if (!record || *record >= Log.Count())
        return CellColours(Grid.Cell(ColKind, row), Grid.Cell(ColDate, row),
                           Grid.Cell(ColMessage, row), HighLightFont, state);
    // The colours need the kind and date only, and whether the index marked a violation: a
    // line of megabytes is not read to paint it.
    const TLogItem item = Log.Item(*record, DateEnd);
    const char kind = item.Kind();
    return RecordCellColours(std::string_view(&kind, 1), item.Date(), Log.IsViolation(*record),
                             HighLightFont, state);
}

bool TLogView::FindLogText() {
    Cancelled = false;
    UndecidedLines = 0;
    if (FindText.empty())
        return false;
    const TTextSearch search(FindText, FindRegex);
    const bool pattern = search.Pattern() != nullptr;
    const std::size_t step = pattern ? 0x3F : 0xFFFFF;
    const std::size_t firstRow = Grid.Row() + 1;
    const std::size_t total = Grid.RowCount() > firstRow ? Grid.RowCount() - firstRow : 0;
    const auto stop = [this] {
        Cancelled = true;
        UndecidedLines = 0;
        return false;
    };
    const auto select = [&](std::size_t row) {
        // The cell whose part is marked: the first in the search's order that holds a match.
        Found = TFound{Grid.RecordIndex(row).value_or(UINT64_MAX), Log.Generation(), 0, search};
        for (int col = TLogGrid::ColCount - 1; col >= ColDate && Found->Col == ColKind; --col) {
            bool cut = false;
            if (search.Match(HighlightText(col, row, cut), 0, cut))
                Found->Col = col;
        }
        Grid.SelectRow(row);
        return true;
    };
    std::size_t row = firstRow;
    // The record rows, whose records the log holds, are searched in stretches on threads; the
    // rows after them one by one.
    const std::size_t recordRowsEnd = std::min(Grid.RowCount(), Grid.RecordRows() + 1);
    const unsigned threads = Threads::Count();
    if (threads > 1 && recordRowsEnd > firstRow && recordRowsEnd - firstRow > FindStretchRows &&
        *Grid.RecordIndex(recordRowsEnd - 1) < Log.Count()) {
        if (OnProgress) {
            OnProgress(0, total);
            if (CancelRequested && CancelRequested())
                return stop();
        }
        const auto found = FindOnThreads(Log, Grid, search, firstRow, recordRowsEnd, threads,
                                         [&](std::size_t done) {
                                             if (!OnProgress)
                                                 return false;
                                             OnProgress(done, total);
                                             return CancelRequested && CancelRequested();
                                         });
        if (!found)
            return stop();
        UndecidedLines = found->UndecidedLines;
        if (found->Row)
            return select(*found->Row);
        row = recordRowsEnd;
    }
    TRecordFinder finder(Log, search);
    // The window gets its turn every few rows, and within a line that costs a pattern a while.
    TPatternInterrupt interrupt([this] { return LongMatchStopped(); });
    // The count is told from the first row on and after every line the engine gave up on: a long
    // match may show the progress window before the first few rows are done.
    std::uint64_t undecidedSeen = 0;
    for (; row < Grid.RowCount(); ++row) {
        const std::uint64_t undecidedNow = search.Undecided();
        if (OnProgress && (((row - firstRow) & step) == 0 || undecidedNow != undecidedSeen)) {
            undecidedSeen = undecidedNow;
            const TPatternInterrupt::TAside aside(interrupt);
            OnProgress(row - firstRow, total);
            if (CancelRequested && CancelRequested())
                return stop();
        }
        const auto record = Grid.RecordIndex(row);
        bool found = false;
        if (record && *record < Log.Count()) {
            const std::uint64_t undecided = search.Undecided();
            found = finder.Holds(static_cast<std::size_t>(*record), Cursor);
            if (!found && search.Undecided() != undecided)
                ++UndecidedLines;
        } else {
            for (int col = TLogGrid::ColCount - 1; col >= ColDate && !found; --col)
                found = search.FoundIn(Grid.Cell(col, row));
        }
        if (interrupt.Stopped())
            return stop();
        if (found)
            return select(row);
    }
    return false;
}

std::string TLogView::HighlightText(int col, std::size_t row, bool& cut) const {
    // A message is searched further than a cell shows, so that what follows the part shown
    // decides as it does for the filter; a line of megabytes only so far.
    constexpr std::size_t Reach = std::size_t{64} << 10;
    if (col != ColMessage) {
        cut = false;
        return Grid.Cell(col, row);
    }
    std::string text = Grid.Cell(ColMessage, row, Reach + 1);
    cut = text.size() > Reach;
    if (cut)
        text.resize(Reach);
    return text;
}

std::vector<THighlight> TLogView::Highlights(int col, std::size_t row, std::size_t visible) const {
    std::vector<THighlight> spans;
    if (!HighLightFont || col < ColDate || col >= TLogGrid::ColCount)
        return spans;
    const auto record = Grid.RecordIndex(row);
    if (!record || *record >= Log.Count())
        return spans;
    const bool matches = col == ColMessage && !Filter.FilterText().empty();
    const bool found = Found && Found->Record == *record && Found->Col == col &&
                       Found->Generation == Log.Generation();
    if (!matches && !found)
        return spans;
    bool cut = false;
    const std::string text = HighlightText(col, row, cut);
    if (matches)
        AppendHighlights(Filter.TextMatcher(), text, cut, visible, false, false, spans);
    if (found)
        AppendHighlights(Found->Search, text, cut, visible, true, true, spans);
    return spans;
}

void TLogView::ForEachCopiedRecord(const std::function<void(std::size_t record)>& copy) const {
    for (std::size_t row = Grid.SelectionTop();
         row <= Grid.SelectionBottom() && row < Grid.RowCount(); ++row) {
        const auto record = Grid.RecordIndex(row);
        if (record && *record < Log.Count())
            copy(static_cast<std::size_t>(*record));
    }
}

std::string TLogView::CopyFields(std::size_t record) const {
    std::string fields;
    AppendItemText(Cursor.Item(record, MessageColumn), fields, 0);
    return fields;
}

void TLogView::ForEachCopyPiece(const std::function<void(std::string_view)>& piece) const {
    piece(CutHead);
    piece("\r\n");
    ForEachCopiedRecord([&](std::size_t record) {
        // The short fields are rebuilt; the message, which may be megabytes, is passed in pieces
        // as read.
        piece(CopyFields(record));
        Cursor.ForEachPiece(record, MessageColumn, piece);
        piece("\r\n");
    });
    piece(CutTail);
    piece("\r\n");
}

std::size_t TLogView::CopySize() const {
    const auto lineEnd = std::string_view("\r\n").size();
    std::size_t size =
        std::string_view(CutHead).size() + std::string_view(CutTail).size() + 2 * lineEnd;
    ForEachCopiedRecord([&](std::size_t record) {
        const std::size_t length = Log.LineLength(record);
        size += CopyFields(record).size() + length - std::min(length, MessageColumn) + lineEnd;
    });
    return size;
}

std::string TLogView::CopyText() const {
    const std::size_t size = CopySize();
    std::string text;
    text.reserve(size);
    ForEachCopyPiece([&text](std::string_view piece) { text.append(piece); });
    return text;
}

void TLogView::SelectAll() {
    Grid.SetSelection(1, Grid.RowCount() - 1);
}

void TLogView::ClearFilter() {
    Filter.Clear();
    ShowLog();
}

void TLogView::SetKinds(std::string_view kinds, bool on) {
    std::string chars = Filter.FilterChars();
    if (on) {
        chars += kinds;
    } else {
        for (char kind : kinds)
            std::erase(chars, kind);
    }
    Filter.SetFilterChars(chars);
    ShowLog();
}

void TLogView::ToggleDateFilter(bool on) {
    Filter.SetFilterDate(on ? Grid.Cell(ColDate, Grid.Row()) : std::string());
    ShowLog();
}

void TLogView::ToggleLaunchFilter(bool on) {
    Filter.SetFilterLC(on ? Grid.Cell(ColLaunch, Grid.Row()) : std::string());
    ShowLog();
}

void TLogView::ToggleThreadFilter(bool on) {
    if (on) {
        // A thread number is only unique within one launch.
        Filter.SetFilterThread(Grid.Cell(ColThread, Grid.Row()));
        ToggleLaunchFilter(true);
        return;
    }
    Filter.SetFilterThread("");
    ShowLog();
}

void TLogView::ToggleMarks() {
    std::vector<std::uint64_t> records;
    for (std::size_t row = Grid.SelectionTop();
         row <= Grid.SelectionBottom() && row < Grid.RowCount(); ++row) {
        const auto record = Grid.RecordIndex(row);
        if (record && *record < Log.Count())
            records.push_back(*record);
    }
    if (RecordMarks.Toggle(Log, Cursor, records) && Filter.Marked.IsOn())
        ShowLog();
}

bool TLogView::GoToNextMark() {
    const auto current = Grid.RecordIndex(Grid.Row());
    if (!current)
        return false;
    const auto marks = RecordMarks.Records();
    // The marks after the current record, nearest first, until one is shown: a filter may hide
    // some, and each costs one search of the rows.
    for (auto mark = std::upper_bound(marks.begin(), marks.end(), *current); mark != marks.end();
         ++mark)
        if (const auto row = Grid.RowOfRecord(*mark)) {
            Grid.SelectRow(*row);
            return true;
        }
    return false;
}

bool TLogView::GoToPreviousMark() {
    const auto current = Grid.RecordIndex(Grid.Row());
    if (!current)
        return false;
    const auto marks = RecordMarks.Records();
    for (auto mark = std::lower_bound(marks.begin(), marks.end(), *current);
         mark != marks.begin();) {
        if (const auto row = Grid.RowOfRecord(*--mark)) {
            Grid.SelectRow(*row);
            return true;
        }
    }
    return false;
}

void TLogView::ShowMarkedOnly(bool on) {
    Filter.Marked.Set(on ? &RecordMarks : nullptr);
    ShowLog();
}

void TLogView::ClearMarks() {
    RecordMarks.Clear();
    // With no mark left only-marked would show no row: the value goes with the marks.
    if (Filter.Marked.IsOn()) {
        Filter.Marked.Set(nullptr);
        ShowLog();
    }
}

bool TLogView::IsMarkedRow(std::size_t row) const {
    const auto record = Grid.RecordIndex(row);
    return record && RecordMarks.Has(*record);
}

TReadingPlace TLogView::Place() const {
    TReadingPlace place;
    place.Generation = Log.Generation();
    auto mark = [this](std::size_t row) -> std::optional<TRecordMark> {
        const auto record = Grid.RecordIndex(row);
        return record ? TRecordMark::Take(Log, *record) : std::nullopt;
    };
    place.Current = mark(Grid.Row());
    place.Anchor = mark(Grid.Anchor());
    place.Top = mark(Grid.TopRow());
    return place;
}

void TLogView::ShowLogKeepingPlace(const TReadingPlace& place) {
    // Nothing new to show: the screen stays exactly as it is, the block and the error list's
    // choice included.
    if (Built.Valid && FirstRecordToVisit() == Log.Count() && Built.Records == Log.Count())
        return;
    const auto current = place.Kept(Log, place.Current);
    SelectedItem = current ? static_cast<std::int64_t>(*current) : -1;
    PlaceToKeep = &place;
    struct TForget {
        const TReadingPlace*& Place;
        ~TForget() { Place = nullptr; }
    } forget{PlaceToKeep};
    ShowLog();
}

void TLogView::RestorePlace(const TReadingPlace& place) {
    const std::size_t current = Grid.Row();
    if (const auto anchor = place.Kept(Log, place.Anchor))
        if (const auto row = Grid.RowOfRecord(*anchor))
            Grid.SetSelection(*row, current);
    if (const auto top = place.Kept(Log, place.Top))
        if (const auto row = Grid.RowOfRecord(*top))
            Grid.SetTopRow(*row);
}
