#pragma once
// The error list's entries: the grid rows that show an error line, in grid order. Only every
// 64th entry's row is kept; the rows between are found again from the kinds the log's index
// holds for the rows after it, so a log of millions of errors spends an eighth of a byte on each.
// Named as the standard containers are, as the vector of rows it replaces was.

#include "LogGrid.h"
#include "uLog.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class TErrorRows {
public:
    TErrorRows(const TLog& log, const TLogGrid& grid) : Log(log), Grid(grid) {}

    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    void clear();
    // Appends `row`, which lies below every row appended before and shows an error line.
    void push_back(std::size_t row);
    // Appends the rows `base + place` for each of `places`, rising: as many push_backs, but
    // touching only the entries kept.
    void AppendPlaces(std::size_t base, const std::vector<std::size_t>& places);
    // Keeps the first `count` entries (no more than there are): a rebuild undone drops those it
    // appended.
    void resize(std::size_t count);
    // Exchanges the entries of two lists over the same log and grid: entries appended for rows
    // built aside become the list's once those rows are the grid's.
    void swap(TErrorRows& other);
    // The row of entry `k`. Entries that run past the grid's record rows (the log was loaded
    // again and the rows not yet rebuilt) give the row after the last record row.
    std::size_t operator[](std::size_t k) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::size_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::size_t*;
        using reference = std::size_t;

        const_iterator() = default;
        std::size_t operator*() const { return Row; }
        const_iterator& operator++() {
            ++Entry;
            if (Entry < Rows->Count)
                Row = Rows->NextErrorRow(Row);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.Entry == b.Entry;
        }

    private:
        friend class TErrorRows;
        const_iterator(const TErrorRows* rows, std::size_t entry, std::size_t row)
            : Rows(rows), Entry(entry), Row(row) {}
        const TErrorRows* Rows = nullptr;
        std::size_t Entry = 0;
        std::size_t Row = 0;
    };
    using iterator = const_iterator;
    using value_type = std::size_t;

    const_iterator begin() const { return {this, 0, Count > 0 ? (*this)[0] : 0}; }
    const_iterator end() const { return {this, Count, 0}; }

    friend bool operator==(const TErrorRows& rows, const std::vector<std::size_t>& other);

private:
    static constexpr unsigned SampleShift = 6;

    // The first row after `row` that shows an error line; past the record rows when none does.
    std::size_t NextErrorRow(std::size_t row) const;

    const TLog& Log;
    const TLogGrid& Grid;
    std::size_t Count = 0;
    std::vector<std::size_t> Samples; // the row of entry k << SampleShift
    // The entry last looked up and its row: going through the entries in order finds each from
    // the one before.
    mutable std::size_t LastEntry = SIZE_MAX;
    mutable std::size_t LastRow = 0;
};
