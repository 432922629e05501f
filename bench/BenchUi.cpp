// The window's figures, measured on the real main window offscreen:
//   orv_bench_ui --file PATH [--reloads N]
//   orv_bench_ui --long-line-mb N      a log holding one error line of N MB among short ones
// Prints one figure per line as "name: value".

#include "BenchUtil.h"
#include "fLine.h"
#include "fMain.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

template <typename F> double Time(F action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return Seconds(start);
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

// Appends `bytes` bytes of generated lines to the log.
void AppendLines(const std::string& file, std::size_t bytes, unsigned& n) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    std::string chunk;
    while (chunk.size() < bytes)
        chunk += " 27.03.2004 23:59:59 0001 appended line " + std::to_string(n++) + "\r\n";
    out << chunk;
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--file"))
            file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--reloads"))
            reloads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--long-line-mb"))
            longLineMb = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--live-seconds"))
            liveSeconds = std::atoi(argv[i + 1]);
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
    Print("records", static_cast<double>(records));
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
        Print("paint_after_random_jump_median_ms",
              1000 * paintsAfterJump[paintsAfterJump.size() / 2]);
        Print("paint_after_random_jump_worst_ms", 1000 * paintsAfterJump.back());
    }

    // A rebuild with nothing changed visits no record; one after a filter change visits all.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        w.Filter.SetFilterChars("!");
        w.ShowLog();
        w.Filter.Clear();
        best = std::min(best, Time([&] {
                            w.ShowLog();
                            QApplication::processEvents();
                        }));
    }
    Print("showlog_no_filter_s", best);

    best = 1e9;
    for (int i = 0; i < 3; ++i) {
        w.Filter.Clear();
        w.ShowLog();
        w.Filter.SetFilterChars("!");
        best = std::min(best, Time([&] {
                            w.ShowLog();
                            QApplication::processEvents();
                        }));
    }
    Print("showlog_kind_filter_s", best);
    Print("kind_filter_rows", static_cast<double>(w.View->Grid.RowCount() - 1));
    Print("kind_filter_error_entries", static_cast<double>(w.cbLogErrors->count()));
    w.Filter.Clear();
    w.ShowLog();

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

    // Search from row 1 for a text that is nowhere.
    w.View->Grid.SelectRow(1);
    w.View->FindText = "qzqzxq";
    Print("find_no_match_all_rows_s", Time([&] { w.miFindNextClick(); }));

    const std::size_t copyRows = std::min<std::size_t>(100000, rows);
    w.View->Grid.SetSelection(1, copyRows);
    Print("copy_rows", static_cast<double>(copyRows));
    Print("copy_s", Time([&] { w.miCopyClick(); }));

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
            out << " 27.03.2004 23:59:59 0001 appended line " << n << "\r\n";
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
