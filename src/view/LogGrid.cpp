/*
 * Maps grid rows to log records and keeps the current row, anchor and top row over them. Records
 * fill the rows from 1 up, and rows past them are placeholders. A rebuild goes through
 * ResumeAppending and the append calls, or through ReplaceRecordRows; both leave no fixed row, so
 * SetFixedRows(1) has to follow. Cell looks up the record and reads its log line on each call.
 */
#include "LogGrid.h"

#include "Cp1251.h"

#include <algorithm>

// Entries stand in TGridColumn order, since Cell indexes them by column without a check.
const std::vector<std::string>& TLogGrid::HeaderCells() {
    static const std::vector<std::string> header = {" ",
                                                    Cp1251::FromUtf8("Дата"),
                                                    Cp1251::FromUtf8("Время"),
                                                    Cp1251::FromUtf8("Запуск"),
                                                    Cp1251::FromUtf8("Нить"),
                                                    Cp1251::FromUtf8("Сообщение"),
                                                    " ",
                                                    "0"};
    return header;
}

const std::vector<std::string>& TLogGrid::PlaceholderCells() {
    static const std::vector<std::string> placeholder = {" ", "", "", "", "    ", "", " ", "0"};
    return placeholder;
}

void TLogGrid::SetRowCount(std::size_t rows) {
    rows = std::max<std::size_t>(rows, 1);
    // With one fixed row, a count of 1 sets Fixed to 0 and moves the current row to 0, the one row
    // left.
    if (rows <= static_cast<std::size_t>(Fixed))
        SetFixedRows(static_cast<int>(rows) - 1);
    Rows = rows;
    // Compared before the shrink, so that a call that drops no record row leaves the version
    // alone.
    if (rows - 1 < RecordOfRow.Size())
        ++RowsChanges;
    RecordOfRow.Shrink(rows - 1);
    Current = std::min(Current, rows - 1);
    AnchorRow = std::min(AnchorRow, rows - 1);
    Top = std::min(Top, std::max(MaxTopRow(), FirstDataRow()));
}

void TLogGrid::SetFixedRows(int fixed) {
    Fixed = std::max(fixed, 0);
    // Fixed has to be set by now, as FirstDataRow reads it.
    Current = AnchorRow = Top = FirstDataRow();
}

std::size_t TLogGrid::AppendRecordRow(std::uint64_t recordIndex) {
    RecordOfRow.PushBack(recordIndex);
    const std::size_t row = RecordOfRow.Size();
    // A record takes over a placeholder row before the count grows: from two rows and no records,
    // the first append keeps Rows at 2 and the second makes it 3.
    Rows = std::max(Rows, row + 1);
    return row;
}

void TLogGrid::AppendRecordRun(std::uint64_t first, std::size_t count) {
    RecordOfRow.PushRun(first, count);
    Rows = std::max(Rows, RecordOfRow.Size() + 1);
}

void TLogGrid::ResumeAppending() {
    SetFixedRows(0);
    Rows = 1 + RecordOfRow.Size();
}

void TLogGrid::ReplaceRecordRows(TRowRecords rows) {
    RecordOfRow = std::move(rows);
    ++RowsChanges;
    ResumeAppending();
}

void TLogGrid::Restore(const TPlace& place) {
    if (place.RecordRows < RecordOfRow.Size())
        ++RowsChanges;
    RecordOfRow.Shrink(place.RecordRows);
    Rows = place.Rows;
    // Assigned directly, as SetFixedRows would put the current row, anchor and top back to the
    // first data row.
    Fixed = place.Fixed;
    Current = place.Current;
    AnchorRow = place.Anchor;
    Top = place.Top;
}

std::optional<std::size_t> TLogGrid::RowOfRecord(std::uint64_t recordIndex) const {
    const auto index = RecordOfRow.Find(recordIndex);
    return index ? std::optional<std::size_t>(*index + 1) : std::nullopt;
}

std::string TLogGrid::Cell(int col, std::size_t row, std::size_t maxLength) const {
    auto cut = [maxLength](std::string_view text) {
        return std::string(text.substr(0, maxLength));
    };
    if (row == 0)
        return cut(HeaderCells()[static_cast<std::size_t>(col)]);
    const auto record = RecordIndex(row);
    if (!record || *record >= Log.Count())
        return cut(PlaceholderCells()[static_cast<std::size_t>(col)]);
    // Only what the cell shows is read: the fixed columns, or as much of the message as asked.
    std::size_t wanted = MessageColumn;
    if (col == ColMessage)
        wanted = maxLength == std::string::npos ? maxLength : MessageColumn + maxLength;
    const TLogItem item = Log.Item(*record, wanted);
    switch (col) {
    case ColKind: {
        const char kind = item.Kind();
        return cut(std::string_view(&kind, 1));
    }
    case ColDate:
        return cut(item.Date());
    case ColTime:
        return cut(item.Time());
    case ColLaunch:
        return cut(item.LC());
    case ColThread:
        return cut(item.Thread());
    case ColMessage:
        return cut(item.Text());
    case ColBlank:
        return cut(" ");
    default:
        return cut(std::to_string(*record));
    }
}

bool TLogGrid::IsSelected(std::size_t row) const {
    return row >= FirstDataRow() && row >= SelectionTop() && row <= SelectionBottom();
}

void TLogGrid::SelectRow(std::size_t row) {
    if (row >= Rows || row == Current)
        return;
    // Called while Current still holds the old row, so a handler must use the row passed to it.
    if (OnSelectCell)
        OnSelectCell(row);
    Current = AnchorRow = row;
    ScrollIntoView(row);
}

void TLogGrid::SetSelection(std::size_t top, std::size_t bottom) {
    AnchorRow = std::min(top, Rows - 1);
    Current = std::min(bottom, Rows - 1);
}

void TLogGrid::UserMoveTo(std::size_t row, bool extend) {
    if (row < FirstDataRow() || row >= Rows)
        return;
    if (OnSelectCell)
        OnSelectCell(row);
    Current = row;
    if (!extend)
        AnchorRow = row;
    ScrollIntoView(row);
}

std::size_t TLogGrid::MaxTopRow() const {
    const std::size_t first = FirstDataRow();
    const std::size_t dataRows = Rows > first ? Rows - first : 0;
    // 101 rows with one fixed and 20 visible give 1 + 100 - 20 = 81, so rows 81 to 100 fill the
    // last screen.
    return dataRows > Visible ? first + dataRows - Visible : first;
}

void TLogGrid::SetTopRow(std::size_t row) {
    Top = std::clamp(row, FirstDataRow(), std::max(FirstDataRow(), MaxTopRow()));
}

void TLogGrid::SetVisibleRows(std::size_t rows) {
    Visible = std::max<std::size_t>(rows, 1);
    SetTopRow(Top);
}

// Scrolls no further than needed: with Top 10 and Visible 5, row 15 gives 15 + 1 - 5 = 11, and row
// 12 changes nothing.
void TLogGrid::ScrollIntoView(std::size_t row) {
    if (row < Top)
        SetTopRow(row);
    else if (row >= Top + Visible)
        SetTopRow(row + 1 - Visible);
}
