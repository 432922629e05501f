/*
 * Stores the row of every 64th entry and finds the others by walking the grid's rows from the
 * nearest known one. Lookups remember the last entry found, so even a const lookup writes to the
 * list, and threads sharing one list must take turns.
 */
#include "ErrorRows.h"

#include <utility>

void TErrorRows::clear() {
    Count = 0;
    Samples.clear();
    LastEntry = SIZE_MAX;
}

void TErrorRows::push_back(std::size_t row) {
    if ((Count & ((std::size_t{1} << SampleShift) - 1)) == 0)
        Samples.push_back(row);
    ++Count;
}

void TErrorRows::AppendPlaces(std::size_t base, const std::vector<std::size_t>& places) {
    // With Count at 70 the next sample is entry 128, so k starts at 64 - 6 = 58. With Count at 64
    // the outer mask turns 64 into 0, and the first place is itself a sample.
    constexpr std::size_t step = std::size_t{1} << SampleShift;
    // The first of `places` whose entry is a sample: entry Count + k is when it is a multiple of
    // the step.
    for (std::size_t k = (step - (Count & (step - 1))) & (step - 1); k < places.size(); k += step)
        Samples.push_back(base + places[k]);
    Count += places.size();
}

void TErrorRows::resize(std::size_t count) {
    if (count >= Count)
        return;
    Count = count;
    // Rounds up, as a started block has its sample: 64 entries keep one, 65 keep two.
    Samples.resize((count + (std::size_t{1} << SampleShift) - 1) >> SampleShift);
    // The remembered entry may be among those dropped, and a later append can give its number
    // another row.
    LastEntry = SIZE_MAX;
}

void TErrorRows::swap(TErrorRows& other) {
    std::swap(Count, other.Count);
    Samples.swap(other.Samples);
    LastEntry = other.LastEntry = SIZE_MAX;
}

std::size_t TErrorRows::operator[](std::size_t k) const {
    if (k >= Count)
        return Grid.RecordRows() + 1;
    std::size_t entry = k >> SampleShift << SampleShift;
    std::size_t row = Samples[k >> SampleShift];
    // The remembered entry helps only when it lies between the sample and k. For k = 130 the
    // sample is entry 128; if 129 was looked up last, one step is enough instead of two.
    if (LastEntry != SIZE_MAX && LastEntry <= k && LastEntry >= entry) {
        entry = LastEntry;
        row = LastRow;
    }
    for (; entry < k; ++entry)
        row = NextErrorRow(row);
    LastEntry = k;
    LastRow = row;
    return row;
}

std::size_t TErrorRows::NextErrorRow(std::size_t row) const {
    const std::size_t last = Grid.RecordRows();
    for (++row; row <= last; ++row) {
        const auto record = Grid.RecordIndex(row);
        // The grid's rows may be older than the log, so the record is checked against the log's
        // count before its kind is asked for.
        if (record && *record < Log.Count() && Log.Kind(static_cast<std::size_t>(*record)) == '!')
            return row;
    }
    return last + 1;
}

bool operator==(const TErrorRows& rows, const std::vector<std::size_t>& other) {
    if (rows.size() != other.size())
        return false;
    std::size_t k = 0;
    for (const std::size_t row : rows)
        if (row != other[k++])
            return false;
    return true;
}
