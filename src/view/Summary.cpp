#include "Summary.h"

#include "Cp1251.h"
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

std::size_t TSummary::TThreadTable::Find(std::uint64_t key, bool& added) {
    if (2 * (Items.size() + 1) > Slots.size()) {
        // Kept at most half full: a probe ends within a few slots.
        const std::size_t size = std::max<std::size_t>(1024, 2 * Slots.size());
        std::vector<std::uint32_t> slots(size, 0);
        std::vector<std::uint64_t> keys(size, 0);
        for (std::size_t i = 0; i < Slots.size(); ++i)
            if (Slots[i] != 0) {
                std::size_t at = SlotOf(Keys[i], size);
                while (slots[at] != 0)
                    at = (at + 1) & (size - 1);
                slots[at] = Slots[i];
                keys[at] = Keys[i];
            }
        Slots.swap(slots);
        Keys.swap(keys);
    }
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t at = SlotOf(key, Slots.size());; at = (at + 1) & mask) {
        if (Slots[at] == 0) {
            Slots[at] = static_cast<std::uint32_t>(Items.size() + 1);
            Keys[at] = key;
            Items.emplace_back();
            added = true;
            return Items.size() - 1;
        }
        if (Keys[at] == key) {
            added = false;
            return Slots[at] - 1;
        }
    }
}

std::vector<TThreadSummary> TSummary::Threads(std::size_t count) const {
    std::vector<TThreadSummary> threads;
    threads = Counts.Threads.Items;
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

bool TSummary::CountRows(const TLogView& view, std::size_t from, std::size_t to,
                         TCounts& counts) const {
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
    std::size_t thread = SIZE_MAX;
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
        if (!ReadBack)
            continue;
        const auto head = cursor.LineRead(record, MessageColumn);
        if (!head)
            continue;
        const std::string_view threadText = TLogItem(*head, tag).Thread();
        if (!TrimBlanks(threadText).empty()) {
            const std::uint64_t key = ThreadKey(tag, threadText);
            if (thread == SIZE_MAX || key != threadKey) {
                threadKey = key;
                bool added = false;
                thread = counts.Threads.Find(key, added);
                if (added) {
                    counts.Threads.Items[thread].Tag = tag;
                    counts.Threads.Items[thread].Thread.Assign(threadText);
                }
            }
            TThreadSummary& counted = counts.Threads.Items[thread];
            ++counted.Rows;
            counted.Errors += error ? 1 : 0;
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

void SetSummaryFilter(TLogView& view, const TSummaryFilter& entry) {
    TFilter& filter = view.Filter;
    using W = TSummaryFilter::TWhat;
    switch (entry.What) {
    case W::Kind:
        filter.SetFilterChars(std::string(1, entry.Kind));
        break;
    case W::Thread:
        filter.SetFilterThread(entry.Thread.View());
        [[fallthrough]];
    case W::Launch:
        filter.SetFilterLC(entry.Tag.View());
        break;
    case W::Time:
        filter.Time.From = entry.From;
        filter.Time.To = entry.To;
        break;
    case W::Value:
        filter.Capture.Set(entry.Pattern, entry.Value);
        break;
    }
    view.ShowLog();
}

namespace {

struct TListTexts {
    std::string Kinds = Cp1251::FromUtf8("Типы событий");
    std::string Launches = Cp1251::FromUtf8("Запуски");
    std::string Threads = Cp1251::FromUtf8("Нити");
    std::string Hours = Cp1251::FromUtf8("По часам");
    std::string Days = Cp1251::FromUtf8("По дням");
    std::string Values = Cp1251::FromUtf8("Значения");
    std::string Kind = Cp1251::FromUtf8("Тип");
    std::string Name = Cp1251::FromUtf8("Название");
    std::string Rows = Cp1251::FromUtf8("Строк");
    std::string Errors = Cp1251::FromUtf8("Ошибок");
    std::string Launch = Cp1251::FromUtf8("Запуск");
    std::string First = Cp1251::FromUtf8("Начало");
    std::string Thread = Cp1251::FromUtf8("Нить");
    std::string Hour = Cp1251::FromUtf8("Час");
    std::string Day = Cp1251::FromUtf8("День");
    std::string Value = Cp1251::FromUtf8("Значение");
    std::string Others = Cp1251::FromUtf8("прочие");
    // The kinds' names, as the timeline's tooltip gives them.
    std::array<std::string, 256> KindNames{};
    TListTexts() {
        const std::pair<char, const char*> names[] = {
            {'!', "ошибки"},  {'@', "письма"},     {'<', "отправка"},
            {'>', "прием"},   {'-', "отключения"}, {'+', "подключения"},
            {'.', "запуски"}, {'~', "отладочное"}, {' ', "информация"}};
        for (const auto& [kind, name] : names)
            KindNames[static_cast<unsigned char>(kind)] = Cp1251::FromUtf8(name);
    }
};

const TListTexts& ListTexts() {
    static const TListTexts texts;
    return texts;
}

} // namespace

std::vector<TSummaryList> SummaryLists(const TSummary& summary) {
    const TListTexts& t = ListTexts();
    using W = TSummaryFilter::TWhat;
    std::vector<TSummaryList> lists;

    TSummaryList& kinds = lists.emplace_back();
    kinds.Title = t.Kinds;
    kinds.Columns = {t.Kind, t.Name, t.Rows};
    for (std::size_t k = 0; k < 256; ++k) {
        const std::uint64_t rows = summary.Kinds()[k];
        if (rows == 0)
            continue;
        const char kind = static_cast<char>(k);
        TSummaryFilter filter;
        filter.What = W::Kind;
        filter.Kind = kind;
        const std::string_view kindText(&kind, 1);
        kinds.Rows.push_back({{std::string(1, kind), t.KindNames[k], std::to_string(rows)},
                              filter,
                              RecordCellColours(kindText, {}, false, true, {}).Text});
    }

    TSummaryList& launches = lists.emplace_back();
    launches.Title = t.Launches;
    launches.Columns = {t.Launch, t.First, t.Rows, t.Errors};
    for (const TLaunchSummary& launch : summary.Launches()) {
        TSummaryFilter filter;
        filter.What = W::Launch;
        filter.Tag = launch.Tag;
        launches.Rows.push_back({{std::string(launch.Tag.View()),
                                  launch.First ? FormatCivilDateTime(*launch.First) : std::string(),
                                  std::to_string(launch.Rows), std::to_string(launch.Errors)},
                                 filter});
    }

    TSummaryList& threads = lists.emplace_back();
    threads.Title = t.Threads;
    threads.Columns = {t.Thread, t.Launch, t.Rows, t.Errors};
    for (const TThreadSummary& thread : summary.Threads()) {
        TSummaryFilter filter;
        filter.What = W::Thread;
        filter.Tag = thread.Tag;
        filter.Thread = thread.Thread;
        threads.Rows.push_back({{std::string(thread.Thread.View()), std::string(thread.Tag.View()),
                                 std::to_string(thread.Rows), std::to_string(thread.Errors)},
                                filter});
    }

    const auto buckets = summary.Buckets();
    const bool days = !buckets.empty() && buckets.front().Size == SecondsPerDay;
    TSummaryList& times = lists.emplace_back();
    times.Title = days ? t.Days : t.Hours;
    times.Columns = {days ? t.Day : t.Hour, t.Rows};
    for (const TTimeBucketSummary& bucket : buckets) {
        TSummaryFilter filter;
        filter.What = W::Time;
        filter.From = bucket.Start;
        filter.To = bucket.Last();
        const std::string start =
            days ? FormatCivilDate(bucket.Start) : FormatCivilDateTime(bucket.Start).substr(0, 16);
        times.Rows.push_back({{start, std::to_string(bucket.Rows)}, filter});
    }

    const TCapturedValues& values = summary.Values();
    if (values.IsOn()) {
        TSummaryList& list = lists.emplace_back();
        list.Title = t.Values;
        list.Columns = {t.Value, t.Rows};
        for (const TCapturedValues::TValue& value : values.Values()) {
            TSummaryFilter filter;
            filter.What = W::Value;
            filter.Pattern = values.PatternText();
            filter.Value = value.Text;
            list.Rows.push_back({{value.Text, std::to_string(value.Rows)}, filter});
        }
        if (values.Others() > 0)
            list.Rows.push_back({{t.Others, std::to_string(values.Others())}, std::nullopt});
    }
    return lists;
}

std::string SummaryText(const std::vector<TSummaryList>& lists) {
    std::string text;
    const auto line = [&text](const std::vector<std::string>& cells) {
        // A value may hold a tab or a line end of its own: the columns stay columns.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text.append(i > 0 ? "\t" : "");
            for (const char c : cells[i])
                text += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
        }
        text += "\r\n";
    };
    for (const TSummaryList& list : lists) {
        if (!text.empty())
            text += "\r\n";
        line({list.Title});
        line(list.Columns);
        for (const TSummaryList::TRow& row : list.Rows)
            line(row.Cells);
    }
    return text;
}

std::string TextToHide(const TLogView& view, int col) {
    const TLogGrid& grid = view.Grid;
    const std::size_t row = grid.Row();
    if (!grid.RecordIndex(row))
        return {};
    if (col >= 1 && col <= 4) {
        const std::string cell = grid.Cell(col, row);
        if (const std::string_view text = TrimBlanks(cell); !text.empty())
            return std::string(text);
    }
    // A part of the message from its start is held by the message itself: the row is hidden.
    std::string message = grid.Cell(5, row, MaxHiddenText);
    message.resize(std::min(message.size(), message.find_first_of("\r\n")));
    return message;
}
