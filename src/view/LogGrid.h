#pragma once
// The log grid as a string grid: row 0 is the header and the one fixed row, every other row shows
// one record. A row keeps only its record's index, and not even that while the rows show every
// record in order; every cell text is derived from the record when asked for. Besides the six shown
// columns each row has two never-shown cells: a blank, and the record index as decimal text.
//
// The grid has a current row and an anchor; the selection is the block of whole rows between
// them. Every move of the current row to another row announces itself first through
// OnSelectCell, as the string grid the viewer was designed on does.

#include "RowRecords.h"
#include "uLog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The grid's columns, left to right; the last two are never shown.
enum TGridColumn : int {
    ColKind,
    ColDate,
    ColTime,
    ColLaunch,
    ColThread,
    ColMessage,
    ColBlank,
    ColRecord,
};

class TLogGrid {
public:
    static constexpr int ColCount = 6;
    static constexpr int CellCount = 8; // with the two never-shown cells

    explicit TLogGrid(const TLog& log) : Log(log) {}

    // Row count, header included. Lowering it to the fixed rows or below first lowers the fixed
    // rows to one less than the new count. Rows beyond the record rows are placeholder rows.
    std::size_t RowCount() const { return Rows; }
    void SetRowCount(std::size_t rows);
    int FixedRows() const { return Fixed; }
    // Moves the current row and the anchor to the first non-fixed row and scrolls to the top,
    // without announcing it.
    void SetFixedRows(int fixed);

    // Appends a row for record `recordIndex` below the last record row and returns its row.
    std::size_t AppendRecordRow(std::uint64_t recordIndex);
    // Appends the rows of the records [first, first + count), as many AppendRecordRow calls.
    void AppendRecordRun(std::uint64_t first, std::size_t count);
    std::size_t RecordRows() const { return RecordOfRow.Size(); }
    // The records of the record rows, row r at r - 1, for a pass over every row.
    const TRowRecords& RowRecords() const { return RecordOfRow; }
    // Changes whenever record rows are taken away or replaced: while it stays, the rows only
    // grew at the end.
    std::uint64_t RowsVersion() const { return RowsChanges; }
    // The state SetRowCount(1) and appending the present record rows again would give: no fixed
    // row, the current row, anchor and top on row 0, placeholder rows gone. Costs nothing per row.
    void ResumeAppending();
    // Replaces the record rows by `rows`, built aside: the state SetRowCount(1) and appending
    // them one by one would give.
    void ReplaceRecordRows(TRowRecords rows);
    // The rows' count, selection and scroll, to put back when a rebuild is undone; Restore also
    // drops the record rows appended since.
    struct TPlace {
        std::size_t Rows = 0, RecordRows = 0, Current = 0, Anchor = 0, Top = 0;
        int Fixed = 0;
    };
    TPlace Place() const { return {Rows, RecordOfRow.Size(), Current, AnchorRow, Top, Fixed}; }
    void Restore(const TPlace& place);
    // The row that shows record `recordIndex`, or none; records are appended in order.
    std::optional<std::size_t> RowOfRecord(std::uint64_t recordIndex) const;
    // The record of `row`; none for the header and placeholder rows. Inline: loops over
    // millions of rows ask it, and a returned optional that goes through memory stalls each.
    std::optional<std::uint64_t> RecordIndex(std::size_t row) const {
        if (row == 0 || row > RecordOfRow.Size())
            return std::nullopt;
        return RecordOfRow[row - 1];
    }
    // The text of a cell, Windows-1251; columns 6 and 7 are the never-shown cells. With
    // `maxLength`, only the first that many bytes: a cell on screen never shows a line of
    // megabytes whole.
    std::string Cell(int col, std::size_t row, std::size_t maxLength = std::string::npos) const;

    std::size_t Row() const { return Current; }
    std::size_t Anchor() const { return AnchorRow; }
    std::size_t SelectionTop() const { return std::min(Current, AnchorRow); }
    std::size_t SelectionBottom() const { return std::max(Current, AnchorRow); }
    bool IsSelected(std::size_t row) const;

    // Selects `row` alone and scrolls it into view; announced, and nothing at all when it is
    // already the current row.
    void SelectRow(std::size_t row);
    // Sets the block: `top` becomes the anchor, `bottom` the current row; not announced, no
    // scrolling.
    void SetSelection(std::size_t top, std::size_t bottom);
    // A move by the user (click, drag, keys): always announced, even onto the current row;
    // `extend` keeps the anchor (Shift, dragging).
    void UserMoveTo(std::size_t row, bool extend);

    // Scrolling: the first data row shown under the header, and how many rows fit.
    std::size_t TopRow() const { return Top; }
    void SetTopRow(std::size_t row);
    void SetVisibleRows(std::size_t rows);
    std::size_t VisibleRows() const { return Visible; }
    std::size_t MaxTopRow() const;

    // Column geometry in pixels.
    std::array<int, ColCount> ColWidths{14, 60, 47, 26, 30, 354};
    int DefaultRowHeight = 14;
    int GridLineWidth = 1;
    int ClientWidth = 590;

    std::function<void(std::size_t row)> OnSelectCell;

    static const std::vector<std::string>& HeaderCells();
    static const std::vector<std::string>& PlaceholderCells();

private:
    void ScrollIntoView(std::size_t row);
    std::size_t FirstDataRow() const { return static_cast<std::size_t>(Fixed); }

    const TLog& Log;
    TRowRecords RecordOfRow; // row r >= 1 shows RecordOfRow[r - 1]
    std::uint64_t RowsChanges = 0;
    std::size_t Rows = 2;
    int Fixed = 1;
    std::size_t Current = 1;
    std::size_t AnchorRow = 1;
    std::size_t Top = 1;
    std::size_t Visible = 1;
};
