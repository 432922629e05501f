// The window's figures, measured on the real main window offscreen:
//   orv_bench_ui --file PATH [--reloads N] [--threads N]   (the passes' threads; the machine's
//                                                           cores without it)
//   orv_bench_ui --long-line-mb N      a log holding one error line of N MB among short ones
//   orv_bench_ui --file PATH --summary-only 1   the summary's and the text to hide's figures alone
//   orv_bench_ui --file PATH --passes-only 1    the passes split over threads alone (rebuilds,
//                                               find, the timeline's count, the export)
// Prints one figure per line as "name: value".

#include "BenchUtil.h"
#include "CivilTime.h"
#include "LineExport.h"
#include "LoadProgress.h"
#include "Summary.h"
#include "Threads.h"
#include "TimelineWidget.h"
#include "fLine.h"
#include "fMain.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/resource.h>

namespace {

template <typename F> double Time(F action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return Seconds(start);
}

// The processor time of this process (every thread) and of the children it waited for, in
// seconds: on a shared machine a wall-clock figure also counts the time others took the cores.
double CpuSeconds() {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

// "_one_thread" while the passes run on one thread: the figures of a pass split over threads are
// printed twice in one run, on one thread and on the threads in force, the first so named.
std::string ThreadsTag;

// The name of a figure: its stem, the tag, its unit or comparison ("_s", "_to_grep_ratio").
std::string Figure(const std::string& stem, const char* unit) {
    return stem + ThreadsTag + unit;
}

// Runs `figures` with the passes on one thread, then on the threads in force, and prints
// `<ratioStem>_threads_to_one_ratio` from the two values it returns.
template <typename F> void OnOneThreadThenAll(const char* ratioStem, F figures) {
    const unsigned threads = Threads::Count();
    Threads::SetCount(1);
    ThreadsTag = "_one_thread";
    const double one = figures();
    Threads::SetCount(threads);
    ThreadsTag.clear();
    const double all = figures();
    Print((std::string(ratioStem) + "_threads_to_one_ratio").c_str(), all / one);
}

void BenchLineWindow(TFormOrvLog& w, std::size_t row, int megabytes);

// A screen that shows one error line of `megabytes` MB: its paint, the error list and the copy
// of that line.
int BenchLongLine(int megabytes) {
    const std::string path = "/tmp/orv_bench_long_" + std::to_string(getpid()) + ".log";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 5; ++i)
            out << "+17.12.2025 10:00:0" << i << " 0001 short line\r\n";
        out << "!17.12.2025 10:00:05 0001 " << std::string(std::size_t(megabytes) << 20, 'X')
            << " violation\r\n";
        out << "+17.12.2025 10:00:06 0001 short line after\r\n";
    }
    const std::string ini = "/tmp/orv_bench_ui_" + std::to_string(getpid()) + ".ini";
    TFormOrvLog w(ini, path);
    Print("long_line_mb", megabytes);
    Print("long_line_first_show_s", Time([&] {
              w.show();
              QApplication::processEvents();
          }));
    double paint = 1e9;
    for (int i = 0; i < 5; ++i)
        paint = std::min(paint, Time([&] { w.SGLog->viewport()->repaint(); }));
    Print("long_line_paint_screen_s", paint);
    Print("long_line_error_list_popup_s", Time([&] {
              w.cbLogErrors->showPopup();
              QApplication::processEvents();
          }));
    w.cbLogErrors->hidePopup();
    w.View->Grid.SelectRow(6);
    Print("long_line_copy_s", Time([&] {
              w.miCopyClick();
              QApplication::processEvents();
          }));
    Print("long_line_clipboard_chars",
          static_cast<double>(QGuiApplication::clipboard()->text().size()));
    QGuiApplication::clipboard()->clear();
    BenchLineWindow(w, 6, megabytes);
    std::remove(path.c_str());
    return 0;
}

// Times of every paint the application delivers, to find the longest stretch without one.
class TPaintClock : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const double now = Seconds(Start);
            if (First < 0)
                First = now;
            else
                MaxGap = std::max(MaxGap, now - Last);
            Last = now;
        }
        return false;
    }
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
    double First = -1, Last = 0, MaxGap = 0;
};

// The head of every appended line: a time a second after the log's last, so that on any log
// the appended lines extend its span where a server would write them, not years before it.
std::string AppendedHead = " 27.03.2004 23:59:59 0001 ";

void TakeAppendedTimeFrom(const TLog& log) {
    const TTimeIndex& times = log.TimeIndex();
    if (times.HasAnyTime())
        AppendedHead = " " + FormatCivilDateTime(times.MaxTime() + 1) + " 0001 ";
}

// Appends `bytes` bytes of generated lines to the log.
void AppendLines(const std::string& file, std::size_t bytes, unsigned& n) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    std::string chunk;
    while (chunk.size() < bytes)
        chunk += AppendedHead + "appended line " + std::to_string(n++) + "\r\n";
    out << chunk;
}

// A word of the log's own messages that about one line in twenty holds, taken from lines spread
// evenly over the log: a text filter with it leaves rows all over the file on any log, where a
// fixed word holds only in the generated one. Empty where no word is common enough.
std::string SpreadWord(const TLog& log, std::size_t sampleLines) {
    const std::size_t count = log.Count();
    if (count == 0)
        return {};
    sampleLines = std::min(sampleLines, count);
    std::unordered_map<std::string, std::size_t> linesWith;
    for (std::size_t i = 0; i < sampleLines; ++i) {
        const std::string line = log.LineText(i * (count / sampleLines));
        std::unordered_set<std::string> words;
        std::string word;
        for (std::size_t at = std::min(line.size(), MessageColumn); at <= line.size(); ++at) {
            const auto c = at < line.size() ? static_cast<unsigned char>(line[at]) : 0;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0) {
                word += static_cast<char>(c);
            } else {
                if (word.size() >= 4)
                    words.insert(word);
                word.clear();
            }
        }
        for (const std::string& w : words)
            ++linesWith[w];
    }
    const double wanted = static_cast<double>(sampleLines) / 20;
    std::string best;
    double bestDistance = 1e300;
    for (const auto& [w, lines] : linesWith) {
        const double distance = std::abs(static_cast<double>(lines) - wanted);
        if (distance < bestDistance || (distance == bestDistance && w < best)) {
            best = w;
            bestDistance = distance;
        }
    }
    return best;
}

// The timer's reload after `bytes` were appended: the best of three.
double TimedAppendReload(TFormOrvLog& w, const std::string& file, std::size_t bytes, unsigned& n) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        AppendLines(file, bytes, n);
        best = std::min(best, Time([&] {
                            w.LogRefresh();
                            QApplication::processEvents();
                        }));
    }
    return best;
}

// Find with a pattern that matches nothing, from row 1 over every row, against `grep -P` with
// the same pattern on the same file: each kind of pattern, and the worst ratio as the figure,
// which it returns. Before them the same with a plain text.
double FindFigures(TFormOrvLog& w, const std::string& file) {
    w.View->FindRegex = false;
    w.View->Grid.SelectRow(1);
    w.View->FindText = "qzqzxq";
    Print(Figure("find_no_match_all_rows", "_s").c_str(), Time([&] { w.miFindNextClick(); }));
    const struct {
        const char* kind;
        const char* pattern;
    } kinds[] = {{"literal", "relay.*qzqzxq"},
                 {"class", "\\d+\\.\\d+\\.\\d+\\.\\d+\\.\\d+"},
                 {"alternation", "qzqzxq|zqxzqy|xqzyqz"}};
    double worst = 0;
    for (const auto& k : kinds) {
        double find = 1e9, grep = 1e9;
        std::uint64_t counted = 0;
        for (int round = 0; round < 3; ++round) {
            w.View->Grid.SelectRow(1);
            w.View->FindText = k.pattern;
            w.View->FindRegex = true;
            find = std::min(find, Time([&] { w.miFindNextClick(); }));
            grep = std::min(grep, GrepCountSeconds("-P", k.pattern, file, counted));
        }
        const std::string name = std::string("find_regex_") + k.kind + "_no_match";
        Print(Figure(name, "_s").c_str(), find);
        Print(Figure(name, "_grep_s").c_str(), grep);
        Print(Figure(name, "_to_grep_ratio").c_str(), find / grep);
        // The lines grep found: the figure is of a search through every row only where it is 0.
        Print(Figure(name, "_grep_lines").c_str(), static_cast<double>(counted));
        worst = std::max(worst, find / grep);
    }
    Print(Figure("find_regex_no_match", "_to_grep_ratio").c_str(), worst);
    w.View->FindRegex = false;
    return worst;
}

// Wall time of a shell command line, its output dropped.
double ShellSeconds(const std::string& command) {
    return Time([&] {
        if (std::system((command + " > /dev/null").c_str()) < 0)
            std::fprintf(stderr, "cannot run %s\n", command.c_str());
    });
}

// The summary of every row: the counts the index holds, then with the pass that reads threads
// back (against the text filter's rebuild in the same run); the values a pattern captures
// against grep -o, sort and uniq -c; and a rebuild that hides the rows holding a text against
// grep -v -c.
void SummaryFigures(TFormOrvLog& w, const std::string& file) {
    w.Filter.Clear();
    w.ShowLog();
    TLogView& view = *w.View;
    Print("summary_rows", static_cast<double>(view.Grid.RecordRows()));
    TBestTimes index, threads, text;
    for (int round = 0; round < 3; ++round) {
        TSummary fromIndex;
        fromIndex.ReadBack = false;
        index.Round([&] { fromIndex.Update(view, std::nullopt); });
        TSummary whole;
        threads.Round([&] { whole.Update(view, std::nullopt); });
        w.Filter.SetFilterText("qzqzxq");
        text.Round([&] { w.ShowLog(); });
        w.Filter.Clear();
        w.ShowLog();
    }
    Print("summary_index_counts_s", index.Wall);
    Print("summary_index_counts_cpu_s", index.Cpu);
    Print("summary_threads_s", threads.Wall);
    Print("summary_threads_cpu_s", threads.Cpu);
    Print("summary_text_filter_s", text.Wall);
    Print("summary_threads_to_text_filter_ratio", threads.Wall / text.Wall);

    // The issue's pattern, which the generated log never matches (its relay lines hold no
    // address), and one that a seventh of the lines match.
    const struct {
        const char* name;
        const char* pattern;
        const char* grep; // the same, the group's text alone given by \K
    } patterns[] = {
        {"capture_values", R"(relaying denied.*?(\d+\.\d+\.\d+\.\d+))",
         R"(relaying denied.*?\K\d+\.\d+\.\d+\.\d+)"},
        {"capture_values_smtp", R"(SMTP session from (\d+\.\d+\.\d+\.\d+))",
         R"(SMTP session from \K\d+\.\d+\.\d+\.\d+)"},
    };
    for (const auto& p : patterns) {
        double values = 1e9, withThreads = 1e9, grep = 1e9;
        std::uint64_t distinct = 0, counted = 0;
        for (int round = 0; round < 3; ++round) {
            // The values alone, as grep finds them; then the window's pass, which counts the
            // threads as it reads the lines for the values.
            TSummary summary;
            summary.CountThreads = false;
            values = std::min(values, Time([&] { summary.Update(view, std::string(p.pattern)); }));
            distinct = summary.Values().Values().size();
            counted = summary.Values().Others();
            for (const auto& value : summary.Values().Values())
                counted += value.Rows;
            TSummary whole;
            withThreads =
                std::min(withThreads, Time([&] { whole.Update(view, std::string(p.pattern)); }));
            grep = std::min(grep, ShellSeconds("LC_ALL=C grep -oiP '" + std::string(p.grep) +
                                               "' '" + file + "' | sort | uniq -c"));
        }
        const std::string name = p.name;
        Print((name + "_s").c_str(), values);
        Print((name + "_with_threads_s").c_str(), withThreads);
        Print((name + "_grep_sort_s").c_str(), grep);
        Print((name + "_to_grep_sort_ratio").c_str(), values / grep);
        Print((name + "_rows").c_str(), static_cast<double>(counted));
        Print((name + "_distinct").c_str(), static_cast<double>(distinct));
    }

    double exclude = 1e9, grep = 1e9;
    std::uint64_t grepLines = 0;
    for (int round = 0; round < 3; ++round) {
        w.Filter.Clear();
        w.ShowLog();
        w.Filter.SetFilterTextOut("relay denied");
        exclude = std::min(exclude, Time([&] { w.ShowLog(); }));
        grep = std::min(grep, GrepCountSeconds("-F", "relay denied", file, grepLines, true));
    }
    Print("filter_exclude_text_rows", static_cast<double>(view.Grid.RecordRows()));
    Print("filter_exclude_text_s", exclude);
    Print("filter_exclude_text_grep_s", grep);
    // The lines grep counted: the rows above on a log whose lines all end with CR LF.
    Print("filter_exclude_text_grep_lines", static_cast<double>(grepLines));
    Print("filter_exclude_text_to_grep_ratio", exclude / grep);
    w.Filter.Clear();
    w.ShowLog();
}

// The paint of a screen of rows whose messages show the matches of a pattern filter, after each
// of 50 jumps to a random row, in the window as the other paints are measured and in one of
// 1600 x 1000; and the same screens without the marks.
void HighlightPaintFigures(TFormOrvLog& w) {
    w.Filter.SetFilterTextRegex(true);
    w.Filter.SetFilterText("smtp|pop3|dns|\\d+");
    w.ShowLog();
    QApplication::processEvents();
    Print("highlight_filter_rows", static_cast<double>(w.View->Grid.RowCount() - 1));
    if (w.View->Grid.RowCount() < 2) {
        w.Filter.Clear();
        w.ShowLog();
        return;
    }
    auto paints = [&](bool highlight) {
        w.View->HighLightFont = highlight;
        std::mt19937_64 random(11);
        std::vector<double> times;
        for (int i = 0; i < 50; ++i) {
            w.View->Grid.SelectRow(1 + random() % (w.View->Grid.RowCount() - 1));
            w.SGLog->SyncWithGrid();
            times.push_back(1000 * Time([&] { w.SGLog->viewport()->repaint(); }));
        }
        std::sort(times.begin(), times.end());
        return std::pair{times[times.size() / 2], times.back()};
    };
    const QSize size = w.size();
    for (const char* screen : {"", "large_"}) {
        if (*screen != 0) {
            w.resize(1600, 1000);
            QApplication::processEvents();
        }
        const auto [median, worst] = paints(true);
        const auto [plainMedian, plainWorst] = paints(false);
        const std::string name = std::string("highlight_paint_") + screen + "screen";
        Print((name + "_rows").c_str(), static_cast<double>(w.View->Grid.VisibleRows()));
        Print((name + "_ms").c_str(), median);
        Print((name + "_worst_ms").c_str(), worst);
        Print((std::string("paint_") + screen + "screen_without_highlight_ms").c_str(),
              plainMedian);
        Print((std::string("paint_") + screen + "screen_without_highlight_worst_ms").c_str(),
              plainWorst);
    }
    w.View->HighLightFont = true;
    w.Filter.Clear();
    w.ShowLog();
    w.resize(size);
    QApplication::processEvents();
}

// The count of the strip's buckets for every shown row, then for the rows a range leaves (each
// looked up through the grid); the strip is shown. Returns the first.
double TimelineCountFigures(TFormOrvLog& w) {
    const TTimeIndex& times = w.Log->TimeIndex();
    const TCivilSeconds quarter = (times.MaxTime() - times.MinTime()) / 4;
    TTimelineWidget& strip = *w.Timeline;
    const auto buckets =
        static_cast<std::size_t>(std::max(1, strip.PlotRect().width() / strip.MinBarPixels));
    // The best of three counts of the rows shown now.
    const auto best = [&] {
        TBestTimes count;
        for (int i = 0; i < 3; ++i) {
            strip.Timeline.Invalidate();
            count.Round([&] { strip.Timeline.Update(buckets); });
        }
        return count;
    };
    w.Filter.Clear();
    w.ShowLog();
    const TBestTimes all = best();
    Print(Figure("timeline_rows_counted", "").c_str(),
          static_cast<double>(w.View->Grid.RecordRows()));
    Print(Figure("timeline_buckets", "").c_str(),
          static_cast<double>(strip.Timeline.Layout().Count));
    Print(Figure("timeline_count", "_s").c_str(), all.Wall);
    Print(Figure("timeline_count", "_cpu_s").c_str(), all.Cpu);
    w.Filter.Time.From = times.MinTime() + quarter;
    w.ShowLog();
    const TBestTimes range = best();
    Print(Figure("timeline_count_range_rows", "").c_str(),
          static_cast<double>(w.View->Grid.RecordRows()));
    Print(Figure("timeline_count_range", "_s").c_str(), range.Wall);
    Print(Figure("timeline_count_range", "_cpu_s").c_str(), range.Cpu);
    w.Filter.Clear();
    w.ShowLog();
    return all.Wall;
}

// The time range and the timeline strip: a rebuild with a range set, a full count of the
// buckets for every row, a paint of the strip, and the timer's reload with the strip shown; each
// also in CPU time, which a machine shared with other work leaves telling.
void TimelineFigures(TFormOrvLog& w, const std::string& file, unsigned& appended) {
    const TTimeIndex& times = w.Log->TimeIndex();
    if (!times.HasAnyTime())
        return;
    const TCivilSeconds quarter = (times.MaxTime() - times.MinTime()) / 4;
    TBestTimes showLog;
    for (int i = 0; i < 3; ++i) {
        w.Filter.Clear();
        w.ShowLog();
        w.Filter.Time.From = times.MinTime() + quarter;
        w.Filter.Time.To = times.MaxTime() - quarter;
        showLog.Round([&] {
            w.ShowLog();
            QApplication::processEvents();
        });
    }
    Print("showlog_time_range_s", showLog.Wall);
    Print("showlog_time_range_cpu_s", showLog.Cpu);
    Print("time_range_rows", static_cast<double>(w.View->Grid.RowCount() - 1));
    w.Filter.Clear();
    w.ShowLog();

    w.miTimeline->trigger();
    QApplication::processEvents();
    TTimelineWidget& strip = *w.Timeline;
    OnOneThreadThenAll("timeline_count", [&] { return TimelineCountFigures(w); });
    std::vector<double> paints, paintsCpu;
    for (int i = 0; i < 21; ++i) {
        TBestTimes paint;
        paint.Round([&] { strip.repaint(); });
        paints.push_back(paint.Wall);
        paintsCpu.push_back(paint.Cpu);
    }
    std::sort(paints.begin(), paints.end());
    std::sort(paintsCpu.begin(), paintsCpu.end());
    Print("timeline_paint_ms", 1000 * paints[paints.size() / 2]);
    Print("timeline_paint_cpu_ms", 1000 * paintsCpu[paintsCpu.size() / 2]);
    TBestTimes reload;
    for (int i = 0; i < 3; ++i) {
        AppendLines(file, 1 << 20, appended);
        reload.Round([&] {
            w.LogRefresh();
            QApplication::processEvents();
        });
    }
    Print("reload_after_1mb_appended_timeline_s", reload.Wall);
    Print("reload_after_1mb_appended_timeline_cpu_s", reload.Cpu);
    w.miTimeline->trigger();
}

// Best of `runs` timings of `action`, with `between` run untimed before each.
template <typename F, typename G> double Best(int runs, F action, G between) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        between();
        best = std::min(best, Time(action));
    }
    return best;
}

// A rebuild with nothing changed visits no record; one after a filter change visits all: with no
// filter (the figure it returns) and with a kind filter. A rebuild takes milliseconds, as long as
// an idle core of a virtual machine may take to wake: the best of ten rounds is the work's.
double RebuildFigures(TFormOrvLog& w) {
    constexpr int Rounds = 10;
    double best = 1e9;
    for (int i = 0; i < Rounds; ++i) {
        w.Filter.SetFilterChars("!");
        w.ShowLog();
        w.Filter.Clear();
        best = std::min(best, Time([&] {
                            w.ShowLog();
                            QApplication::processEvents();
                        }));
    }
    Print(Figure("showlog_no_filter", "_s").c_str(), best);
    const double noFilter = best;

    best = 1e9;
    for (int i = 0; i < Rounds; ++i) {
        w.Filter.Clear();
        w.ShowLog();
        w.Filter.SetFilterChars("!");
        best = std::min(best, Time([&] {
                            w.ShowLog();
                            QApplication::processEvents();
                        }));
    }
    Print(Figure("showlog_kind_filter", "_s").c_str(), best);
    Print(Figure("kind_filter_rows", "").c_str(), static_cast<double>(w.View->Grid.RowCount() - 1));
    Print(Figure("kind_filter_error_entries", "").c_str(),
          static_cast<double>(w.cbLogErrors->count()));
    w.Filter.Clear();
    w.ShowLog();
    return noFilter;
}

// Marks on the window's rows: a toggle over 100,000 selected rows, the jump to one mark at the
// far end, and the rebuild that shows only marked records.
void BenchMarks(TFormOrvLog& w) {
    TLogGrid& grid = w.View->Grid;
    const std::size_t rows = grid.RowCount() - 1;
    const std::size_t marked = std::min<std::size_t>(100000, rows);
    const auto toggle = [&] { w.miMarkClick(); };
    const auto unmarkedSelection = [&] {
        w.miClearMarksClick();
        grid.SetSelection(1, marked);
    };
    Print("mark_toggle_rows", static_cast<double>(marked));
    // Marking reads and fingerprints every line; unmarking reads none.
    Print("mark_toggle_100k_s", Best(3, toggle, unmarkedSelection));
    grid.SetSelection(1, marked);
    Print("unmark_toggle_100k_s", Time(toggle));

    grid.SelectRow(rows);
    w.miMarkClick();
    const auto next = [&] { w.miNextMarkClick(); };
    Print("next_mark_far_s", Best(3, next, [&] { grid.SelectRow(1); }));
    Print("next_mark_far_row", static_cast<double>(grid.Row()));

    grid.SetSelection(1, marked);
    w.miMarkClick();
    const auto markedOnly = [&] {
        w.miMarkedOnly->trigger();
        QApplication::processEvents();
    };
    const auto allRecords = [&] {
        if (w.miMarkedOnly->isChecked())
            w.miMarkedOnly->trigger();
    };
    const double seconds = Best(3, markedOnly, allRecords);
    Print("filter_marked_rows", static_cast<double>(grid.RowCount() - 1));
    Print("filter_marked_records_per_s", static_cast<double>(w.Log->Count()) / seconds);
    w.miFilter0Click();
    w.miClearMarksClick();
}

// The export of rows as the save command runs it, with the window's progress, against `cp` of
// the same file in the same run; the files written are deleted. With `allOnly`, only the export
// of every row.
void BenchExport(TFormOrvLog& w, const std::string& file, bool allOnly) {
    const std::string out = file + ".export";
    const TLineExport lineExport(*w.Log, w.View->Grid);
    bool saved = true;
    const auto save = [&] {
        w.Progress->Begin("export", true);
        saved &= lineExport.SaveTo(out, [&w](std::uint64_t done, std::uint64_t total) {
            return w.Progress->Update(done, total);
        }) == TExportOutcome::Saved;
        w.Progress->End();
    };
    const auto copy = [&] {
        saved &= std::system(("cp '" + file + "' '" + out + "'").c_str()) == 0;
    };
    const auto remove = [&] { std::remove(out.c_str()); };
    // Each run starts with nothing waiting to be written back, the two taking turns, so that
    // neither pays for the other's writes.
    const auto fresh = [&] {
        remove();
        sync();
    };
    // Wall-clock and processor seconds of one run, each the best of its kind.
    const auto measure = [&](auto action, double& wall, double& cpu) {
        fresh();
        const double before = CpuSeconds();
        wall = std::min(wall, Time(action));
        cpu = std::min(cpu, CpuSeconds() - before);
    };
    w.View->Grid.SelectRow(1);
    // Every row on one thread and on the threads in force, taking turns with cp.
    const unsigned threads = Threads::Count();
    const auto saveOnOne = [&] {
        Threads::SetCount(1);
        save();
        Threads::SetCount(threads);
    };
    double cp = 1e9, all = 1e9, cpCpu = 1e9, allCpu = 1e9, one = 1e9, oneCpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        measure(copy, cp, cpCpu);
        measure(saveOnOne, one, oneCpu);
        measure(save, all, allCpu);
    }
    Print("cp_s", cp);
    Print("export_all_one_thread_s", one);
    Print("export_all_one_thread_to_cp_ratio", one / cp);
    Print("export_all_s", all);
    Print("export_all_to_cp_ratio", all / cp);
    Print("export_all_threads_to_one_ratio", all / one);
    Print("cp_cpu_s", cpCpu);
    Print("export_all_one_thread_cpu_s", oneCpu);
    Print("export_all_one_thread_to_cp_cpu_ratio", oneCpu / cpCpu);
    Print("export_all_cpu_s", allCpu);
    Print("export_all_to_cp_cpu_ratio", allCpu / cpCpu);
    Print("export_all_bytes", static_cast<double>(std::filesystem::file_size(out)));
    remove();
    if (allOnly) {
        Print("export_failures", saved ? 0 : 1);
        return;
    }

    // A filter that leaves rows all over the file, and 100,000 of them selected. The word alone
    // decides it: a kind as well would leave no row on a log without lines of that kind.
    constexpr std::size_t sampleLines = 2000;
    w.Filter.SetFilterText(SpreadWord(*w.Log, sampleLines));
    w.ShowLog();
    Print("export_filtered_word_sample_lines",
          static_cast<double>(std::min(sampleLines, w.Log->Count())));
    Print("export_filtered_share_of_records",
          static_cast<double>(w.View->Grid.RowCount() - 1) / static_cast<double>(w.Log->Count()));
    const std::size_t rows = std::min<std::size_t>(100000, w.View->Grid.RowCount() - 1);
    w.View->Grid.SetSelection(1, rows);
    Print("export_filtered_rows", static_cast<double>(rows));
    Print("export_filtered_last_record_share",
          static_cast<double>(w.View->Grid.RecordIndex(rows).value_or(0)) /
              static_cast<double>(w.Log->Count()));
    double filtered = 1e9, filteredCpu = 1e9;
    for (int i = 0; i < 3; ++i)
        measure(save, filtered, filteredCpu);
    Print("export_100k_filtered_s", filtered);
    Print("export_100k_filtered_cpu_s", filteredCpu);
    remove();
    Print("export_failures", saved ? 0 : 1);
    w.Filter.Clear();
    w.ShowLog();
}

// The line window on the line of `megabytes` MB in grid row `row`: its opening until painted, and
// the rest of the line read in slices, with the longest stretch without a paint meanwhile.
void BenchLineWindow(TFormOrvLog& w, std::size_t row, int megabytes) {
    w.View->Grid.SelectRow(row);
    w.SGLog->SyncWithGrid();
    QApplication::processEvents();
    const std::string mb = std::to_string(megabytes) + "mb";
    const double rssBefore = CurrentRssBytes();
    Print(("line_window_open_" + mb + "_s").c_str(), Time([&] {
              w.OpenLineWindow();
              QApplication::processEvents();
              w.FormLine->repaint();
          }));
    TPaintClock paints;
    qApp->installEventFilter(&paints);
    const double rest = Time([&] {
        w.FormLine->LoadRest();
        while (w.FormLine->Loading())
            QApplication::processEvents();
    });
    qApp->removeEventFilter(&paints);
    Print(("line_window_load_rest_" + mb + "_s").c_str(), rest);
    Print("line_window_load_rest_max_s_between_paints", paints.MaxGap);
    Print("line_window_message_chars",
          static_cast<double>(w.FormLine->edMessage->MessageText().size()));
    Print("line_window_rss_growth_mb", (CurrentRssBytes() - rssBefore) / 1048576.0);
    w.FormLine->close();
}

// The timer's reload after 1 MB was appended while the log's end is not followed: the current
// record and the top row stay where they were, three rows above the last.
void BenchFollowOff(TFormOrvLog& w, const std::string& file, unsigned& appended) {
    w.miFollowLog->setChecked(false);
    TLogGrid& grid = w.View->Grid;
    const std::size_t row = grid.RowCount() - 3;
    grid.SelectRow(row);
    w.SGLog->SyncWithGrid();
    const std::size_t top = grid.TopRow();
    const std::size_t rows = grid.RowCount();
    Print("follow_off_reload_after_1mb_appended_s", TimedAppendReload(w, file, 1 << 20, appended));
    Print("follow_off_rows_added", static_cast<double>(grid.RowCount() - rows));
    Print("follow_off_row_and_top_kept", grid.Row() == row && grid.TopRow() == top ? 1 : 0);
    w.miFollowLog->setChecked(true);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string file;
    int reloads = 100;
    int longLineMb = 0;
    int liveSeconds = 60;
    bool summaryOnly = false;
    bool passesOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--file"))
            file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--reloads"))
            reloads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--long-line-mb"))
            longLineMb = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--live-seconds"))
            liveSeconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--summary-only"))
            summaryOnly = std::atoi(argv[i + 1]) != 0;
        else if (!std::strcmp(argv[i], "--passes-only"))
            passesOnly = std::atoi(argv[i + 1]) != 0;
        else if (!std::strcmp(argv[i], "--threads"))
            Threads::SetCount(Threads::Parse(argv[i + 1]));
    }
    QApplication app(argc, argv);
    if (longLineMb > 0)
        return BenchLongLine(longLineMb);
    const std::string ini = "/tmp/orv_bench_ui_" + std::to_string(getpid()) + ".ini";

    double loadSeconds = 0;
    std::unique_ptr<TFormOrvLog> window;
    TPaintClock paints;
    app.installEventFilter(&paints);
    loadSeconds = Time([&] { window = std::make_unique<TFormOrvLog>(ini, file); });
    TFormOrvLog& w = *window;
    w.miGotoLastError->setChecked(false);
    const double rssBeforeGrid = CurrentRssBytes();
    const double firstShow = Time([&] {
        w.show();
        QApplication::processEvents();
    });
    app.removeEventFilter(&paints);
    // From the start of the first open until the main window has painted.
    Print("first_open_first_paint_s", paints.First);
    Print("first_open_max_s_between_paints", paints.MaxGap);
    const std::size_t records = w.Log->Count();
    const std::size_t rows = w.View->Grid.RowCount() - 1;
    Print("threads", static_cast<double>(Threads::Count()));
    Print("records", static_cast<double>(records));
    TakeAppendedTimeFrom(*w.Log);
    Print("load_in_window_s", loadSeconds);
    Print("first_show_s", firstShow);
    // From the start of the first open until the rows are shown.
    Print("first_open_to_rows_s", loadSeconds + firstShow);
    Print("grid_rss_bytes_per_row",
          (CurrentRssBytes() - rssBeforeGrid) / static_cast<double>(rows));
    Print("error_entries", static_cast<double>(w.cbLogErrors->count()));
    const double fileBytes = static_cast<double>(std::filesystem::file_size(file));
    // The text is read back from the file, so the page cache holds it, not the window.
    Print("window_peak_rss_to_file_ratio", PeakRssBytes() / fileBytes);
    Print("window_peak_rss_bytes_per_record", PeakRssBytes() / static_cast<double>(records));
    if (summaryOnly) {
        SummaryFigures(w, file);
        std::remove(ini.c_str());
        return 0;
    }
    if (passesOnly) {
        OnOneThreadThenAll("showlog_no_filter", [&] { return RebuildFigures(w); });
        OnOneThreadThenAll("find_regex_no_match", [&] { return FindFigures(w, file); });
        if (w.Log->TimeIndex().HasAnyTime()) {
            w.miTimeline->trigger();
            QApplication::processEvents();
            OnOneThreadThenAll("timeline_count", [&] { return TimelineCountFigures(w); });
            w.miTimeline->trigger();
        }
        BenchExport(w, file, true);
        std::remove(ini.c_str());
        return 0;
    }

    // A jump to a random row, then a paint of the screen of rows there: every row's line is read
    // back from the file.
    {
        std::mt19937_64 random(7);
        std::vector<double> paintsAfterJump;
        for (int i = 0; i < 50; ++i) {
            const std::size_t row = 1 + random() % (w.View->Grid.RowCount() - 1);
            w.View->Grid.SelectRow(row);
            paintsAfterJump.push_back(Time([&] { w.SGLog->viewport()->repaint(); }));
        }
        std::sort(paintsAfterJump.begin(), paintsAfterJump.end());
        Print("paint_after_random_jump_count", static_cast<double>(paintsAfterJump.size()));
        Print("paint_after_random_jump_median_ms",
              1000 * paintsAfterJump[paintsAfterJump.size() / 2]);
        Print("paint_after_random_jump_worst_ms", 1000 * paintsAfterJump.back());
    }

    OnOneThreadThenAll("showlog_no_filter", [&] { return RebuildFigures(w); });

    Print("select_last_row_s", Time([&] {
              QTest::keyClick(w.SGLog, Qt::Key_Home);
              QTest::keyClick(w.SGLog, Qt::Key_End);
              QApplication::processEvents();
          }));
    Print("page_up_100_times_s", Time([&] {
              for (int i = 0; i < 100; ++i)
                  QTest::keyClick(w.SGLog, Qt::Key_PageUp);
              QApplication::processEvents();
          }));
    Print("error_list_popup_s", Time([&] {
              w.cbLogErrors->showPopup();
              QApplication::processEvents();
          }));
    w.cbLogErrors->hidePopup();
    Print("repaint_s", Time([&] { w.SGLog->viewport()->repaint(); }));

    OnOneThreadThenAll("find_regex_no_match", [&] { return FindFigures(w, file); });
    SummaryFigures(w, file);
    HighlightPaintFigures(w);

    const std::size_t copyRows = std::min<std::size_t>(100000, rows);
    w.View->Grid.SetSelection(1, copyRows);
    Print("copy_rows", static_cast<double>(copyRows));
    Print("copy_s", Time([&] { w.miCopyClick(); }));

    BenchMarks(w);
    BenchExport(w, file, false);

    Print("reload_s", Time([&] {
              w.miRefreshLogClick();
              QApplication::processEvents();
          }));

    // The timer's reload after the server appended: only the new bytes are read and only their
    // rows built.
    unsigned appended = 0;
    Print("reload_after_1mb_appended_s", TimedAppendReload(w, file, 1 << 20, appended));
    BenchFollowOff(w, file, appended);
    w.Filter.SetFilterText("qzqzxq");
    w.ShowLog();
    Print("reload_after_1mb_appended_text_filter_s", TimedAppendReload(w, file, 1 << 20, appended));
    w.Filter.Clear();
    w.ShowLog();
    TimelineFigures(w, file, appended);

    // A rotation: the file is replaced, so the timer's reload reads it whole.
    {
        const std::string rotated = file + ".rotated";
        std::filesystem::copy_file(file, rotated);
        std::filesystem::rename(rotated, file);
    }
    Print("reload_after_rotation_s", Time([&] {
              w.LogRefresh();
              QApplication::processEvents();
          }));

    // A writer appends 10 MB/s while the timer reloads every second.
    {
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            unsigned n = 0;
            while (writing) {
                AppendLines(file, 1 << 20, n);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const double rssBefore = CurrentRssBytes();
        const auto sizeOf = [&file] {
            return static_cast<double>(std::filesystem::file_size(file));
        };
        const double sizeBefore = sizeOf();
        double worst = 0;
        for (int second = 0; second < liveSeconds; ++second) {
            const auto tick = std::chrono::steady_clock::now();
            worst = std::max(worst, Time([&] {
                                 w.LogRefresh();
                                 QApplication::processEvents();
                             }));
            std::this_thread::sleep_until(tick + std::chrono::seconds(1));
        }
        writing = false;
        writer.join();
        Print("live_seconds", liveSeconds);
        Print("live_worst_reload_s", worst);
        Print("live_file_growth_mb", (sizeOf() - sizeBefore) / 1048576.0);
        Print("live_rss_growth_mb", (CurrentRssBytes() - rssBefore) / 1048576.0);
    }

    // Reloads as the timer makes them while a writer keeps appending.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        for (unsigned n = 0; writing; ++n) {
            out << AppendedHead << "appended line " << n << "\r\n";
            out.flush();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    double rssFirst = 0, fileFirst = 0;
    for (int i = 1; i <= reloads; ++i) {
        w.LogRefresh();
        QApplication::processEvents();
        if (i == 1 || i == reloads) {
            const double rss = CurrentRssBytes();
            const double size =
                static_cast<double>(std::ifstream(file, std::ios::ate | std::ios::binary).tellg());
            if (i == 1) {
                rssFirst = rss;
                fileFirst = size;
            } else {
                Print("reloads", reloads);
                Print("rss_mb_after_first_reload", rssFirst / 1048576.0);
                Print("rss_mb_after_last_reload", rss / 1048576.0);
                Print("file_growth_mb", (size - fileFirst) / 1048576.0);
            }
        }
    }
    writing = false;
    writer.join();
    Print("window_peak_rss_to_file_ratio_at_end",
          PeakRssBytes() / static_cast<double>(std::filesystem::file_size(file)));
    w.Settings.AutoSave = false;
    w.miAutoSaveIni->setChecked(false);
    std::remove(ini.c_str());
    return 0;
}
