#pragma once
// The filter value "only marked records": while it is on, a record passes only when it is
// marked. It is never saved: marks live with the open file only.

#include "RecordMarks.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TMarkedFilter {
public:
    // On with the marks to pass, off with none.
    void Set(const TRecordMarks* marks) {
        Marks = marks;
        Hint = 0;
    }
    bool IsOn() const { return Marks != nullptr; }
    // Asked in increasing record order, as a rebuild does, each answer costs a step.
    bool Matches(std::uint64_t record) const {
        return Marks == nullptr || Marks->Has(record, Hint);
    }
    // The first record from `record` on that can pass: while it is on, a rebuild visits only
    // the marked records.
    std::size_t FirstCandidate(std::size_t record) const {
        if (Marks == nullptr)
            return record;
        const std::uint64_t next = Marks->FirstFrom(record, Hint);
        return next < SIZE_MAX ? static_cast<std::size_t>(next) : SIZE_MAX;
    }
    // The status bar's word for it, after the other values.
    void AppendDescription(std::string& description) const;

    friend bool operator==(const TMarkedFilter& a, const TMarkedFilter& b) {
        return a.Marks == b.Marks;
    }

private:
    const TRecordMarks* Marks = nullptr;
    mutable std::size_t Hint = 0;
};
