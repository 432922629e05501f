#include "Summary.h"

#include "MyUtils.h"
#include "PatternSearch.h"

#include <algorithm>
#include <climits>

namespace {

constexpr TCivilSeconds SecondsPerHour = 3600;

TCivilSeconds HourStart(TCivilSeconds t) {
    const TCivilSeconds rest = t % SecondsPerHour;
    return t - (rest < 0 ? rest + SecondsPerHour : rest);
}

// The buckets of `size` seconds from `start`, `count` of them, with the hours' rows in them.
std::vector<TTimeBucketSummary> Spread(const std::map<TCivilSeconds, std::uint64_t>& hours,
                                       TCivilSeconds start, TCivilSeconds size, std::size_t count) {
    std::vector<TTimeBucketSummary> buckets(count);
    for (std::size_t b = 0; b < count; ++b)
        buckets[b] = {start + static_cast<TCivilSeconds>(b) * size, size, 0};
    for (const auto& [hour, rows] : hours)
        buckets[static_cast<std::size_t>((hour - start) / size)].Rows += rows;
    return buckets;
}

// A thread of a launch as one number: the tag's bytes and the thread's, and both lengths.
std::uint64_t ThreadKey(const TLaunchTag& tag, std::string_view thread) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < tag.Length; ++i)
        key |= std::uint64_t{static_cast<unsigned char>(tag.Bytes[i])} << (8 * i);
    key |= std::uint64_t{tag.Length} << 24 | std::uint64_t{thread.size()} << 28;
    for (std::size_t i = 0; i < thread.size(); ++i)
        key |= std::uint64_t{static_cast<unsigned char>(thread[i])} << (32 + 8 * i);
    return key;
}

} // namespace

std::vector<TTimeBucketSummary> TimeBuckets(const std::map<TCivilSeconds, std::uint64_t>& hours) {
    if (hours.empty())
        return {};
    const TCivilSeconds first = hours.begin()->first, last = hours.rbegin()->first;
    const auto hourSpan = static_cast<std::size_t>((last - first) / SecondsPerHour + 1);
    const std::int64_t firstDay = CivilDay(first);
    const auto daySpan = static_cast<std::size_t>(CivilDay(last) - firstDay + 1);
    if (hourSpan > 1 && hourSpan <= TSummary::MaxBuckets)
        return Spread(hours, first, SecondsPerHour, hourSpan);
    if (daySpan > 1 && daySpan <= TSummary::MaxBuckets)
        return Spread(hours, firstDay * SecondsPerDay, SecondsPerDay, daySpan);
    if (hourSpan == 1)
        return Spread(hours, first, SecondsPerHour, 1);
    // Too many days to list each: only those that hold rows.
    std::vector<TTimeBucketSummary> days;
    for (const auto& [hour, rows] : hours) {
        const TCivilSeconds day = CivilDay(hour) * SecondsPerDay;
        if (days.empty() || days.back().Start != day)
            days.push_back({day, SecondsPerDay, 0});
        days.back().Rows += rows;
    }
    return days;
}

std::vector<TThreadSummary> TSummary::Threads(std::size_t count) const {
    std::vector<TThreadSummary> threads;
    threads.reserve(Counts.ThreadsByKey.size());
    for (const auto& entry : Counts.ThreadsByKey)
        threads.push_back(entry.second);
    const auto busier = [](const TThreadSummary& a, const TThreadSummary& b) {
        if (a.Rows != b.Rows)
            return a.Rows > b.Rows;
        if (a.Tag.View() != b.Tag.View())
            return a.Tag.View() < b.Tag.View();
        return a.Thread.View() < b.Thread.View();
    };
    const std::size_t kept = std::min(count, threads.size());
    std::partial_sort(threads.begin(), threads.begin() + static_cast<std::ptrdiff_t>(kept),
                      threads.end(), busier);
    threads.resize(kept);
    return threads;
}

bool TSummary::Update(const TLogView& view, const std::optional<std::string>& valuesPattern) {
    const TLogGrid& grid = view.Grid;
    const TLog& log = view.Log;
    const std::size_t rows = grid.RecordRows();
    const std::string pattern = valuesPattern.value_or(std::string());
    // The rows counted are still the grid's first rows while the grid only appended rows to
    // them, and the records they show kept their tags.
    const bool appended = Counted.Valid && Counted.RowsVersion == grid.RowsVersion() &&
                          Counted.Generation == log.Generation() && rows >= Counted.Rows &&
                          Counted.PrefixTag == log.PrefixTag() &&
                          Counts.Values.PatternText() == pattern;
    // Counted aside: a pass stopped midway leaves the counts as they were.
    TCounts counts = appended ? Counts : TCounts();
    if (!appended)
        counts.Values.Reset(pattern);
    if (!CountRows(view, appended ? Counted.Rows : 0, rows, counts))
        return false;
    Counts = std::move(counts);
    Counted = {true, grid.RowsVersion(), log.Generation(), rows, log.PrefixTag()};
    return true;
}

bool TSummary::CountRows(const TLogView& view, std::size_t from, std::size_t to, TCounts& counts) {
    const TLog& log = view.Log;
    const TRowRecords& rows = view.Grid.RowRecords();
    const TTimeIndex& times = log.TimeIndex();
    TLogCursor& cursor = view.Cursor;
    TCapturedValues& values = counts.Values;
    const bool withValues = values.IsOn();
    const auto stopRequested = [&view] { return view.CancelRequested && view.CancelRequested(); };
    // A pattern may cost a while on one line: the window then gets its turn within it, and
    // every few rows rather than every many.
    TPatternInterrupt interrupt([&view, &stopRequested] {
        if (view.OnLongMatch)
            view.OnLongMatch();
        return stopRequested();
    });
    const std::size_t step = withValues ? 0x3F : 0xFFFF;
    TTimeCursor timeCursor;
    TCivilSeconds hour = LLONG_MIN;
    std::uint64_t* hourRows = nullptr;
    TLaunchSummary* launch = nullptr;
    std::uint64_t threadKey = UINT64_MAX;
    TThreadSummary* thread = nullptr;
    for (std::size_t row = from; row < to; ++row) {
        if (view.OnProgress && row > from && ((row - from) & step) == 0) {
            const TPatternInterrupt::TAside aside(interrupt);
            view.OnProgress(row - from, to - from);
            if (stopRequested())
                return false;
        }
        const auto record = static_cast<std::size_t>(rows[row]);
        if (record >= log.Count())
            continue;
        const char kind = log.Kind(record);
        const bool error = kind == '!';
        ++counts.Kinds[static_cast<unsigned char>(kind)];

        const bool timed = times.HasTime(record);
        const TCivilSeconds t = timed ? timeCursor.Time(times, record) : 0;
        if (timed) {
            if (const TCivilSeconds h = HourStart(t); h != hour || hourRows == nullptr) {
                hour = h;
                hourRows = &counts.Hours[h];
            }
            ++*hourRows;
        }

        const TLaunchTag tag = log.Tag(record);
        if (!tag.Empty()) {
            if (launch == nullptr || !(launch->Tag == tag)) {
                const auto [place, added] =
                    counts.LaunchOf.try_emplace(std::string(tag.View()), counts.Launches.size());
                if (added)
                    counts.Launches.push_back({tag, std::nullopt, 0, 0});
                launch = &counts.Launches[place->second];
            }
            if (!launch->First && timed)
                launch->First = t;
            ++launch->Rows;
            launch->Errors += error ? 1 : 0;
        }

        // The read-back part: the thread column, and the message when values are counted.
        const auto head = cursor.LineRead(record, MessageColumn);
        if (!head)
            continue;
        const std::string_view threadText = TLogItem(*head, tag).Thread();
        if (!TrimBlanks(threadText).empty()) {
            const std::uint64_t key = ThreadKey(tag, threadText);
            if (thread == nullptr || key != threadKey) {
                threadKey = key;
                auto [place, added] = counts.ThreadsByKey.try_emplace(key);
                if (added) {
                    place->second.Tag = tag;
                    place->second.Thread.Assign(threadText);
                }
                thread = &place->second;
            }
            ++thread->Rows;
            thread->Errors += error ? 1 : 0;
        }
        if (withValues && cursor.MayContain(record, MessageColumn, values.Matcher())) {
            const auto line = cursor.LineRead(record);
            if (line && line->size() > MessageColumn)
                values.Add(line->substr(MessageColumn));
            else if (line)
                values.Add({});
            if (interrupt.Stopped())
                return false;
        }
    }
    return true;
}
