#pragma once
// What a load makes of each line as its bytes go by, for TLog's loads alone: on one thread
// (uLog.cpp) and on several (LoadOnThreads.cpp), which must make the same of every line.

#include "uLog.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// Where the launch tag of a launch line begins.
constexpr std::size_t TagColumn = 29;
constexpr std::string_view ViolationMark = "iolation"; // Violation and violation alike

// What a record needs of its line, gathered from the pieces the reader passes: its length, its
// first bytes (kind and launch tag) and whether an error message names a violation.
struct TLog::TLineShape {
    std::size_t Length = 0;
    char Head[TagColumn + 3] = {};
    bool Violation = false;
    char Carry[ViolationMark.size() - 1] = {};
    std::size_t CarryLength = 0;

    void Reset() {
        Length = 0;
        Violation = false;
        CarryLength = 0;
    }
    void Append(const char* bytes, std::size_t n) {
        // Most lines come whole and longer than the head: a copy of a size known beforehand
        // costs a few moves rather than a call.
        if (Length == 0 && n >= sizeof Head)
            std::memcpy(Head, bytes, sizeof Head);
        else if (Length < sizeof Head)
            std::memcpy(Head + Length, bytes, std::min(n, sizeof Head - Length));
        if (!Violation && (Length > 0 || n > 0) && (Length > 0 ? Head[0] : bytes[0]) == '!')
            FindViolation(bytes, n);
        Length += n;
    }
    char Kind() const { return Length == 0 ? ' ' : Head[0]; }
    std::string_view LaunchTag() const {
        return Length > TagColumn ? std::string_view(Head + TagColumn,
                                                     std::min<std::size_t>(3, Length - TagColumn))
                                  : std::string_view();
    }

private:
    // Searches the message part of a piece, and across the seam with the piece before.
    void FindViolation(const char* bytes, std::size_t n) {
        const std::size_t skip = Length < MessageColumn ? std::min(n, MessageColumn - Length) : 0;
        const std::string_view piece(bytes + skip, n - skip);
        if (piece.empty())
            return;
        if (CarryLength > 0) {
            char seam[2 * sizeof Carry];
            std::memcpy(seam, Carry, CarryLength);
            const std::size_t more = std::min(piece.size(), sizeof Carry);
            std::memcpy(seam + CarryLength, piece.data(), more);
            if (std::string_view(seam, CarryLength + more).find(ViolationMark) !=
                std::string_view::npos)
                Violation = true;
        }
        if (piece.find(ViolationMark) != std::string_view::npos)
            Violation = true;
        if (piece.size() >= sizeof Carry) {
            CarryLength = sizeof Carry;
            std::memcpy(Carry, piece.data() + piece.size() - sizeof Carry, sizeof Carry);
        } else {
            const std::size_t keep = std::min(CarryLength, sizeof Carry - piece.size());
            std::memmove(Carry, Carry + CarryLength - keep, keep);
            std::memcpy(Carry + keep, piece.data(), piece.size());
            CarryLength = keep + piece.size();
        }
    }
};
