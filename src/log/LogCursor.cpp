/*
 * Answers searches and reads of log lines from one buffer of the log's bytes. Cover refills that
 * buffer when a range lies outside it and drops what earlier searches learnt, so Window is used
 * only after Cover has succeeded. Plain text then goes through WindowMayContain and TextBefore, a
 * pattern through CandidateBefore, and their results are kept per search as log offsets. Copies of
 * them in Found and Clear let the header's inline checks answer later lines at once. This pays off
 * when lines are visited in increasing order.
 */
#include "LogCursor.h"

#include <algorithm>

bool TLogCursor::Cover(std::uint64_t offset, std::size_t length) {
    if (Generation != Log.Generation()) {
        Generation = Log.Generation();
        // An empty range forces a new read: bytes held from another generation of the log must not
        // answer for this one.
        WindowEnd = WindowStart;
    }
    if (offset >= WindowStart && offset + length <= WindowEnd)
        return true;
    // Whole blocks from the one that holds `offset`: reads of the file check blocks whole.
    std::uint64_t end = Log.LineStart(Log.Count());
    if (Limit < end) {
        const std::uint64_t blockEnd =
            (Limit + TLogText::BlockSize - 1) / TLogText::BlockSize * TLogText::BlockSize;
        // The limit is rounded up to a block's end, yet the requested range wins over it, or a
        // line crossing the limit would be cut.
        end = std::max(std::min(end, blockEnd), offset + length);
    }
    const std::uint64_t start = offset - offset % TLogText::BlockSize;
    // At least a window is read, more for a longer line, and nothing past `end`. A line of 3 MiB
    // that starts 100 bytes into its block needs 3 MiB + 100 bytes.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
        end - start, std::max<std::uint64_t>(WindowBytes, offset + length - start)));
    // A window stretched for one line of many megabytes is not kept for the short ones after it.
    const bool oversized =
        Capacity > 4 * WindowBytes && wanted <= WindowBytes + TLogText::BlockSize;
    if (wanted > Capacity || oversized) {
        Window.reset();
        Window = std::make_unique_for_overwrite<char[]>(wanted);
        Capacity = wanted;
    }
    // Emptied before the read, so that a failed one leaves no range that claims to be held. The
    // searches' offsets describe the old bytes and go with them.
    WindowStart = WindowEnd = start;
    for (TSearched& searched : Searched)
        searched.Id = UINT64_MAX;
    Clear.Id = UINT64_MAX;
    Found.Id = UINT64_MAX;
    LastReadFailed = !Log.ReadText(start, wanted, Window.get());
    if (LastReadFailed)
        return false;
    WindowEnd = start + wanted;
    return true;
}

bool TLogCursor::ForEachPiece(std::size_t index, std::size_t from,
                              const std::function<void(std::string_view)>& piece) {
    const std::uint64_t start = Log.LineStart(index);
    const std::size_t length = Log.LineLength(index);
    while (from < length) {
        const std::size_t n = std::min(length - from, WindowBytes);
        if (!Cover(start + from, n))
            return false;
        // The view points into the window, which the next Cover may overwrite or free, so the
        // callback must be done with it on return.
        piece({Window.get() + (start + from - WindowStart), n});
        from += n;
    }
    return true;
}

bool TLogCursor::ContainsSearched(const TPlace& place, std::size_t from,
                                  const TTextSearch& search) {
    if (search.Pattern())
        return PatternContains(place, from, search);
    const std::uint64_t start = place.Start;
    const std::size_t length = place.Length;
    // For a text of 5 bytes the overlap is 4: after a window of 1048576 bytes the next starts at
    // 1048572, so a text across the cut is whole in one of them.
    const std::size_t overlap = search.Size() > 0 ? search.Size() - 1 : 0;
    if (from >= length)
        return search.FoundIn({});
    if (overlap >= WindowBytes / 2) {
        // A text this long is looked for in the line gathered whole. A line that did not come
        // back whole is one the file no longer holds: nothing is found in it.
        const std::string_view line = LineRead(place).value_or(std::string_view());
        return line.size() == length && search.FoundIn(line.substr(from));
    }
    for (;;) {
        const std::size_t n = std::min(length - from, WindowBytes);
        if (!Cover(start + from, n))
            return false;
        // WindowMayContain goes first because it fills HasText only when it takes the slot itself;
        // TextBefore taking it would leave the answer of the slot's former search.
        if (WindowMayContain(search) && TextBefore(search, start + from, start + from + n))
            return true;
        if (from + n >= length)
            return false;
        from += n - overlap;
    }
}

TLogCursor::TSearched& TLogCursor::SlotOf(const TTextSearch& search, bool& fresh) {
    for (TSearched& searched : Searched)
        if (searched.Id == search.Id()) {
            fresh = false;
            return searched;
        }
    // Slots are reused in turn, so a fourth search takes the one taken longest ago. The caller
    // told `fresh` must set its own fields, which still hold the former search's values.
    TSearched& slot = Searched[NextSlot];
    NextSlot = (NextSlot + 1) % Searched.size();
    slot.Id = search.Id();
    slot.TextFrom = UINT64_MAX;
    fresh = true;
    return slot;
}

bool TLogCursor::WindowMayContain(const TTextSearch& search) {
    bool fresh = false;
    TSearched& slot = SlotOf(search, fresh);
    if (fresh)
        slot.HasText =
            search.FoundIn({Window.get(), static_cast<std::size_t>(WindowEnd - WindowStart)});
    return slot.HasText;
}

bool TLogCursor::CandidateBefore(const TTextSearch& search, std::uint64_t from, std::uint64_t end) {
    bool fresh = false;
    TSearched& slot = SlotOf(search, fresh);
    if (fresh) {
        slot.Scan.Reset();
        slot.CandidateFrom = UINT64_MAX;
    }
    // The candidate found stands until the lines asked about pass it.
    if (from < slot.CandidateFrom || slot.CandidateAt < from) {
        const std::string_view window(Window.get(),
                                      static_cast<std::size_t>(WindowEnd - WindowStart));
        slot.CandidateFrom = from;
        slot.CandidateAt =
            WindowStart + search.Pattern()->NextCandidate(
                              window, static_cast<std::size_t>(from - WindowStart), slot.Scan);
    }
    // Searched from 1000 with a candidate at 5000, a line ending by 5000 is ruled out, one over
    // 4900 to 5100 is not, and one starting at 5001 needs a new search.
    Clear = {search.Id(), slot.CandidateFrom, slot.CandidateAt};
    return slot.CandidateAt < end;
}

bool TLogCursor::TextBefore(const TTextSearch& search, std::uint64_t from, std::uint64_t end) {
    bool fresh = false;
    TSearched& slot = SlotOf(search, fresh);
    // A place found at or after an earlier start is also the first after any start up to it;
    // and when that place ends past `end`, every later one does too.
    if (from < slot.TextFrom || slot.TextAt < from) {
        const std::string_view window(Window.get(),
                                      static_cast<std::size_t>(WindowEnd - WindowStart));
        const auto found = search.Match(window, static_cast<std::size_t>(from - WindowStart));
        slot.TextFrom = from;
        slot.TextAt = found ? WindowStart + found->Start : WindowEnd;
    }
    Found = {search.Id(), slot.TextFrom, slot.TextAt, WindowEnd};
    // The whole text must fit: 5 bytes found at 5000 do not count for a line ending at 5003.
    return slot.TextAt + search.Size() <= end;
}

bool TLogCursor::MayContainSearched(const TPlace& place, std::size_t from,
                                    const TTextSearch& search) {
    const std::size_t length = place.Length;
    if (!search.Pattern() || from >= length || length - from > WindowBytes)
        return true;
    const std::uint64_t start = place.Start;
    return Cover(start + from, length - from) &&
           CandidateBefore(search, start + from, start + length);
}

bool TLogCursor::PatternContains(const TPlace& place, std::size_t from, const TTextSearch& search) {
    const TPatternSearch& pattern = *search.Pattern();
    const std::size_t length = place.Length;
    // A line that ends before `from` gives the pattern an empty text, which some patterns match.
    if (from >= length)
        return pattern.FoundIn({});
    const std::uint64_t start = place.Start;
    if (length - from <= WindowBytes) {
        if (!Cover(start + from, length - from) ||
            !CandidateBefore(search, start + from, start + length))
            return false;
        // A candidate only says where a match may be, so the pattern still runs, and on this
        // line's bytes alone.
        return pattern.FoundIn({Window.get() + (start + from - WindowStart), length - from});
    }
    // The matcher carries its state from piece to piece, so these adjoin without the overlap plain
    // text needs.
    TPatternSearch::TPieces pieces(pattern);
    for (;;) {
        const std::size_t n = std::min(length - from, WindowBytes);
        if (!Cover(start + from, n))
            return false;
        const bool last = from + n >= length;
        const auto step = pieces.Feed({Window.get() + (start + from - WindowStart), n}, last);
        if (step != TPatternSearch::TPieces::TStep::More)
            return step == TPatternSearch::TPieces::TStep::Found;
        from += n;
    }
}
