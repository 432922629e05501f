#pragma once
// The logic of the main window over its grid: building the rows from the log and the filter,
// the error list, the status panels, the filter menu marks and the captions of the filter-by
// items, and keeping the selection on the same record across rebuilds. The window binds these to
// its widgets and applies them when told.

#include "ErrorRows.h"
#include "Filter.h"
#include "Highlights.h"
#include "IndexFilter.h"
#include "LogCursor.h"
#include "LogGrid.h"
#include "ReadingPlace.h"
#include "RecordMarks.h"
#include "RowColours.h"
#include "uLog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the logic needs of the window it runs in.
class TLogViewListener {
public:
    virtual ~TLogViewListener() = default;
    // Painting stops for the whole rebuild and resumes once at its end.
    virtual void LockWindowUpdate(bool locked) = 0;
    // The current row moved: captions of the filter-by items and find-next changed.
    virtual void SelectedRowChanged() = 0;
    // A rebuild ended: rows, error list, status panels and filter marks all changed.
    virtual void ViewRebuilt() = 0;
    // A rebuild was cancelled: the view is as it was before it, the filter values included, so
    // marks that the window flipped as the command began are to be set from it again.
    virtual void RebuildCancelled() {}
    // A rebuild begins to match the filter's pattern against the records: the window may say so.
    virtual void PatternRebuildStarted() {}
};

struct TMenuItemState {
    std::string Caption; // Windows-1251
    bool Enabled = true;
    bool Checked = false;
};

// The check marks and enabled states that mirror the filter values.
struct TFilterMarks {
    bool Filter = false;   // a kind or text filter is set
    bool Filter12 = false; // "+" and "-"
    bool Filter34 = false; // ">" and "<"
    bool Filter5 = false;  // "@"
    bool Filter6 = false;  // "!"
    bool MarkedOnly = false;
    bool Filter0Enabled = false;
};

class TLogView {
public:
    TLogView(const TLog& log, TFilter& filter);

    // Rebuilds the rows from the log and the filter. When the log has only gained records since
    // the last rebuild and the filter is the same, only the new records are visited; the result
    // is the same either way. A rebuild that visits every record builds its rows aside, so that
    // when CancelRequested stops it the grid, the error list, the selection, the scroll and the
    // filter values are those from before (the filter the rows were last built from).
    void ShowLog();
    // After a rebuild that followed a load was stopped: the rows from before the load cannot
    // stay, and the text value is what costs, so it is switched off for the rebuild that comes
    // next. The filter panel says so for as long as the filter stays as it was left.
    void SwitchTextOffAfterStop();
    // Sets the filter menu marks and the filter-by items' checks from the filter values.
    void UpdateFilterMarks();
    void ResizeColWidth();
    // Jumps to the error picked in the error list (ErrorIndex).
    void GoToError();

    // Searches FindText, letter case ignored, downward from the row after the current one in the
    // message, thread, launch, time and date cells; selects the first row that holds it. No wrap;
    // an empty text finds nothing. True when a row was found. With FindRegex, FindText is a
    // pattern matched against each cell on its own. A search that CancelRequested stops selects
    // nothing.
    bool FindLogText();
    // The clipboard text of the selected rows: the records rebuilt as lines between two cut
    // markers, CR LF after every line. The placeholder row names no record and adds no line.
    std::string CopyText() const;
    // The same text in pieces, in order, without gathering it: a caller that converts it (to the
    // clipboard's text) needs no copy of a line of megabytes in between.
    void ForEachCopyPiece(const std::function<void(std::string_view)>& piece) const;
    // The length of that text, from the index and each line's fixed columns: no message is read.
    std::size_t CopySize() const;
    // Selects every data row; the current row becomes the last without being announced.
    void SelectAll();

    // Where the reader is now, taken before a reload that is not to follow the log's end.
    TReadingPlace Place() const;
    // The rebuild after such a reload: the current record, the block and the rows on screen stay
    // where they are and new rows come below. When the log gained no record nothing changes at
    // all. A current record that a whole reload did not keep falls back to the last row.
    void ShowLogKeepingPlace(const TReadingPlace& place);

    // Filter commands; each ends with one rebuild. SetKinds adds the line kinds `kinds` (such
    // as "+-") to the kinds shown, or takes them away; the filter-by commands filter by the
    // current row's date, launch or thread (a thread with its launch), or stop doing so.
    void ClearFilter();
    void SetKinds(std::string_view kinds, bool on);
    void ToggleDateFilter(bool on);
    void ToggleLaunchFilter(bool on);
    void ToggleThreadFilter(bool on);

    // Marks: a toggle of the records of the selected rows (marked when any was unmarked, else
    // unmarked), a jump to the next or previous shown marked row (no wrap; true when found), the
    // filter value that passes only marked records, and the removal of every mark. Each rebuilds
    // only when what the rows show changes.
    void ToggleMarks();
    bool GoToNextMark();
    bool GoToPreviousMark();
    void ShowMarkedOnly(bool on);
    void ClearMarks();
    // Whether `row` shows a marked record.
    bool IsMarkedRow(std::size_t row) const;

    static constexpr const char* CutHead =
        "===[OrvLog cut]===============8<----------------------------------------------";
    static constexpr const char* CutTail =
        "------------------------------>8===============================[OrvLog cut]===";

    // Status panel 1: the open log's file name; while a log of several files is open, the name
    // of the file that holds the current row's record.
    std::string CurrentLogPanel() const;
    // What names a log of several files: its folder, a dash and how many files there are, as
    // "Log — 3 журнала"; empty while one file is open.
    std::string SeriesCaption() const;

    // Entry k of the error list: the rebuilt line of the error shown in grid row ErrorRows[k],
    // its message cut after `maxText` bytes (the list is never wider than a screen).
    std::string ErrorEntry(std::size_t k, std::size_t maxText = std::string::npos) const;

    // The colours of every cell of `row` in `state`: the rules look at the whole row.
    TCellColours RowColours(std::size_t row, TCellState state) const;
    // What of cell (col, row) is drawn on a highlight background, as byte ranges of the text the
    // cell shows (its first `visible` bytes): while HighLightFont is on, the matches of the text
    // filter in a message cell, and in the row find last reached, the part it found.
    std::vector<THighlight> Highlights(int col, std::size_t row, std::size_t visible) const;

    const TLog& Log;
    TFilter& Filter;
    TLogGrid Grid;
    TLogViewListener* Listener = nullptr;
    // Reads the lines that rebuilds, searches and copies go through in record order.
    mutable TLogCursor Cursor;
    // The marked records of the open file.
    TRecordMarks RecordMarks;
    // Called every million records a rebuild visits, with the records visited and to visit (and
    // as often as every few records a pattern is matched against); likewise for the rows a
    // search visits.
    std::function<void(std::size_t done, std::size_t total)> OnProgress;
    // Called now and then within one line's match that runs long, where the records visited
    // have not moved: the window keeps answering.
    std::function<void()> OnLongMatch;
    // Asked after each call of OnProgress and of OnLongMatch: true stops the rebuild or search,
    // which then leaves the view as it was before it.
    std::function<bool()> CancelRequested;
    // The last rebuild or search was stopped so.
    bool Cancelled = false;
    // The lines whose match the last rebuild or search could not decide: a pattern ran into
    // the engine's limits on them, and they count as not matching.
    std::uint64_t UndecidedLines = 0;

    // The record shown in the selected row, kept across rebuilds; -1 selects the last row.
    std::int64_t SelectedItem = -1;
    // During a rebuild: the grid row that received SelectedItem, or -1.
    std::int64_t SelectedRow = -1;
    // Grid rows of the error lines, one per entry of the error list.
    TErrorRows ErrorRows{Log, Grid};
    // The selected entry of the error list, -1 for none.
    int ErrorIndex = -1;
    // The first so many entries of the error list are as the rebuild before the last left them:
    // all of them when the last rebuild only appended rows, none when it built them anew.
    std::size_t ErrorRowsKept = 0;
    std::string FindText;
    // FindText is a pattern.
    bool FindRegex = false;

    // Inputs from the window's option items.
    bool HighLightFont = true;
    bool AutoRefresh = false;

    // Outputs the window shows.
    TMenuItemState FilterDateItem, FilterLCItem, FilterThreadItem;
    bool FindNextEnabled = true;
    TFilterMarks Marks;
    std::array<std::string, 4> StatusPanels;

private:
    // What the rows were last built from.
    struct TBuiltFrom {
        bool Valid = false;
        std::uint64_t Generation = 0;
        std::size_t Records = 0;
        std::size_t RecordRows = 0;
        TFilter Filter;
        TLaunchTag PrefixTag;
        std::uint64_t MarksVersion = 0;
    };
    // The first record the rebuild must visit: 0, or the first record new since the last one.
    std::size_t FirstRecordToVisit() const;
    // Adds the row of record `recordIndex` when it passes the filter.
    void AddRecordIfPasses(std::size_t recordIndex);
    // The grid's current row moved to `row`: the filter-by captions and find-next follow it.
    void CurrentRowMoved(std::size_t row);
    // Adds the row of a record that passed the filter.
    void AddRecordRow(std::size_t recordIndex);
    // Adds the rows of the records of a stretch that passed the filter.
    void AddPassedRows(const TPassedStretch& stretch);
    // The records of the selected rows, in order.
    void ForEachCopiedRecord(const std::function<void(std::size_t record)>& copy) const;
    // A copied line's kind, date, time and thread with the blanks after each.
    std::string CopyFields(std::size_t record) const;
    // Within one line's long match: the window's turn, then whether to stop.
    bool LongMatchStopped();
    // Puts back what a rebuild stopped on request changed.
    void UndoRebuild(const TLogGrid::TPlace& place, std::size_t errorRows,
                     std::int64_t selectedRow);
    // The text a cell's highlights are found in: for a message, more than is shown, so that a
    // pattern sees what follows; `cut` when even that is not all of it.
    std::string HighlightText(int col, std::size_t row, bool& cut) const;

    // Puts the block and the top row back where `place` had them, once the current record is
    // selected again.
    void RestorePlace(const TReadingPlace& place);

    TBuiltFrom Built;
    // The rows a rebuild that visits every record builds aside, while the grid shows the old.
    struct TNewRows {
        TNewRows(const TLog& log, const TLogGrid& grid) : ErrorRows(log, grid) {}
        TRowRecords Records;
        TErrorRows ErrorRows; // of the grid, once Records are its rows
    };
    TNewRows* Building = nullptr;
    // The records each thread of a rebuild passed, kept with their room for the next slice.
    std::vector<std::vector<std::size_t>> ThreadsPassed;
    // What each thread of a rebuild on the index alone passed, kept the same way.
    std::vector<TPassedStretch> IndexPassed;
    // Where find last reached: the record, in which load, the cell, and the search.
    struct TFound {
        std::uint64_t Record = 0;
        std::uint64_t Generation = 0;
        int Col = ColKind; // the kind cell is never searched: none yet
        TTextSearch Search;
    };
    std::optional<TFound> Found;
    const TReadingPlace* PlaceToKeep = nullptr; // during ShowLogKeepingPlace
    // The filter as SwitchTextOffAfterStop left it, while the panel is to say why.
    std::optional<TFilter> TextStoppedFilter;
};
