#include "LogView.h"

#include "Clock.h"
#include "Cp1251.h"
#include "FileNames.h"
#include "MyUtils.h"
#include "TextSearch.h"

#include <cstdio>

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
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

} // namespace

TLogView::TLogView(const TLog& log, TFilter& filter)
    : Log(log), Filter(filter), Grid(log), Cursor(log) {
    FilterDateItem.Caption = Texts().FilterByDate;
    FilterLCItem.Caption = Texts().FilterByLaunch;
    FilterThreadItem.Caption = Texts().FilterByThread;
    Grid.OnSelectCell = [this](std::size_t row) { SGLogSelectCell(row); };
}

std::size_t TLogView::FirstRecordToVisit() const {
    if (!Built.Valid || Built.Generation != Log.Generation() || Built.Records > Log.Count() ||
        Built.RecordRows != Grid.RecordRows() || Built.Filter != Filter)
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
    const std::size_t first = FirstRecordToVisit();
    ErrorIndex = -1;
    if (first == 0) {
        ErrorRows.clear();
        Grid.SetRowCount(1);
        SelectedRow = -1;
    } else {
        Grid.ResumeAppending();
        const auto row = SelectedItem >= 0
                             ? Grid.RowOfRecord(static_cast<std::uint64_t>(SelectedItem))
                             : std::nullopt;
        SelectedRow = row ? static_cast<std::int64_t>(*row) : -1;
    }
    // The filter decides a slice of records at a time, the progress told between slices.
    constexpr std::size_t Slice = std::size_t{1} << 20;
    for (std::size_t from = first; from < Log.Count();) {
        if (OnProgress && from > first)
            OnProgress(from - first, Log.Count() - first);
        const std::size_t to = std::min(Log.Count(), (from & ~(Slice - 1)) + Slice);
        Filter.ForEachMatch(Log, from, to, Cursor,
                            [this](std::size_t index) { AddRecordRow(index); });
        from = to;
    }
    Built = {true, Log.Generation(), Log.Count(), Grid.RecordRows(), Filter, Log.PrefixTag()};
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
    StatusPanels[1] = Texts().CurrentLog + FileNameToText(FileNamePart(Log.FileName));
    MenuFilterCheck();
    StatusPanels[2] = Texts().FilterPanel + Filter.FilterDescription();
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

void TLogView::LogAddLine(std::size_t recordIndex) {
    if (Filter.RecordMatches(Log, recordIndex, Cursor))
        AddRecordRow(recordIndex);
}

void TLogView::AddRecordRow(std::size_t recordIndex) {
    const std::size_t row = Grid.AppendRecordRow(recordIndex);
    if (static_cast<std::int64_t>(recordIndex) == SelectedItem)
        SelectedRow = static_cast<std::int64_t>(row);
    if (Log.Kind(recordIndex) == '!')
        ErrorRows.push_back(row);
}

void TLogView::MenuFilterCheck() {
    const std::string& chars = Filter.FilterChars();
    Marks.Filter = !chars.empty() || !Filter.FilterText().empty();
    Marks.Filter12 = Contains(chars, '+') && Contains(chars, '-');
    Marks.Filter34 = Contains(chars, '>') && Contains(chars, '<');
    Marks.Filter5 = Contains(chars, '@');
    Marks.Filter6 = Contains(chars, '!');
    FilterDateItem.Checked = !Filter.FilterDate().empty();
    FilterLCItem.Checked = !Filter.FilterLC().empty();
    FilterThreadItem.Checked = !Filter.FilterThread().empty();
    Marks.Filter0Enabled =
        Marks.Filter || FilterDateItem.Checked || FilterLCItem.Checked || FilterThreadItem.Checked;
}

void TLogView::ResizeColWidth() {
    // ColCount - 1 grid lines lie between the six columns.
    int width = Grid.ClientWidth - (TLogGrid::ColCount - 1) * Grid.GridLineWidth;
    for (int col = 0; col < TLogGrid::ColCount - 1; ++col)
        width -= Grid.ColWidths[static_cast<std::size_t>(col)];
    Grid.ColWidths[TLogGrid::ColCount - 1] = width;
}

void TLogView::SGLogSelectCell(std::size_t row) {
    const std::string date = Grid.Cell(1, row);
    const std::string lc = Grid.Cell(3, row);
    const std::string thread = Grid.Cell(4, row);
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

void TLogView::cbLogErrorsChange() {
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
        return CellColours(Grid.Cell(0, row), Grid.Cell(1, row), Grid.Cell(5, row), HighLightFont,
                           state);
    // The colours need the kind and date only, and whether the index marked a violation: a
    // line of megabytes is not read to paint it.
    const TLogItem item = Log.Item(*record, DateEnd);
    const char kind = item.Kind();
    return RecordCellColours(std::string_view(&kind, 1), item.Date(), Log.IsViolation(*record),
                             HighLightFont, state);
}

bool TLogView::FindLogText() {
    if (FindText.empty())
        return false;
    const TTextSearch search(FindText);
    for (std::size_t row = Grid.Row() + 1; row < Grid.RowCount(); ++row) {
        const auto record = Grid.RecordIndex(row);
        bool found = false;
        if (record && *record < Log.Count()) {
            // A line the file no longer holds is found in none of its cells.
            const auto line = Cursor.LineRead(*record, MessageColumn);
            const TLogItem item(line.value_or(std::string_view()), Log.Tag(*record));
            found = line && (search.FoundIn(item.Thread()) || search.FoundIn(item.LC()) ||
                             search.FoundIn(item.Time()) || search.FoundIn(item.Date()) ||
                             Cursor.Contains(*record, MessageColumn, search));
        } else {
            for (int col = TLogGrid::ColCount - 1; col >= 1 && !found; --col)
                found = search.FoundIn(Grid.Cell(col, row));
        }
        if (found) {
            Grid.SelectRow(row);
            return true;
        }
    }
    return false;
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

void TLogView::miFilter0Click() {
    Filter.Clear();
    ShowLog();
}

void TLogView::miFiltersClick(std::string_view caption, bool checked) {
    if (caption.empty())
        return ShowLog();
    std::string kinds(1, caption[0]);
    if (caption.size() >= 3 && caption[1] == '/')
        kinds.push_back(caption[2]);
    std::string chars = Filter.FilterChars();
    if (checked) {
        chars += kinds;
    } else {
        for (char kind : kinds)
            std::erase(chars, kind);
    }
    Filter.SetFilterChars(chars);
    ShowLog();
}

void TLogView::miFilterDateClick(bool checked) {
    Filter.SetFilterDate(checked ? Grid.Cell(1, Grid.Row()) : std::string());
    ShowLog();
}

void TLogView::miFilterLCClick(bool checked) {
    Filter.SetFilterLC(checked ? Grid.Cell(3, Grid.Row()) : std::string());
    ShowLog();
}

void TLogView::miFilterThreadClick(bool checked) {
    if (checked) {
        // A thread number is only unique within one launch.
        Filter.SetFilterThread(Grid.Cell(4, Grid.Row()));
        miFilterLCClick(true);
        return;
    }
    Filter.SetFilterThread("");
    ShowLog();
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
