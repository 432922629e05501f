// A compressed log named on the command line: the window shows what its uncompressed file shows,
// and a damaged archive is told of once.

#include "Application.h"
#include "Gzip.h"
#include "MyUtils.h"
#include "QtText.h"
#include "UiFixture.h"

#include <QFileDialog>
#include <gtest/gtest.h>

namespace {

// The round number tells the repeats apart, and 3000 rounds give enough text that half of the
// packed file still unpacks to more than 1000 lines.
std::vector<std::string> ManyLines() {
    std::vector<std::string> lines;
    for (int round = 0; round < 3000; ++round)
        for (const std::string& line : SampleLogLines())
            lines.push_back(line + " " + std::to_string(round));
    return lines;
}

std::vector<std::string> GridCells(TLogGrid& grid) {
    std::vector<std::string> cells;
    for (std::size_t row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < TLogGrid::ColCount; ++col)
            cells.push_back(grid.Cell(col, row));
    return cells;
}

// The window of `path` as the program opens it from its command line.
std::unique_ptr<TFormOrvLog> OpenWindow(const TTempDir& dir, const std::string& path) {
    auto window = std::make_unique<TFormOrvLog>(dir.File("OrvLog.ini"), path);
    window->show();
    QApplication::processEvents();
    return window;
}

} // namespace

TEST(CompressedLog, CommandLineArchiveShowsTheGridOfItsUncompressedFile) {
    TTempDir dir;
    const std::string bytes = LogBytes(ManyLines());
    const std::string plainPath = dir.Write("Saturday.log", bytes);
    const std::string gzPath = dir.Write("Saturday.log.gz", GzipBytes(bytes));
    const auto plain = OpenWindow(dir, plainPath);
    const auto gz = OpenWindow(dir, gzPath);
    ASSERT_EQ(gz->View->Grid.RowCount(), plain->View->Grid.RowCount());
    // Compared inside EXPECT_TRUE, so that a mismatch does not print both vectors of thousands of
    // cells.
    EXPECT_TRUE(GridCells(gz->View->Grid) == GridCells(plain->View->Grid));
    EXPECT_EQ(gz->cbLogErrors->count(), plain->cbLogErrors->count());
    // Panel 1 is left out of this comparison because it names the file, which differs between the
    // two windows.
    for (int panel : {2, 3})
        EXPECT_EQ(gz->StatusBar->PanelText(panel), plain->StatusBar->PanelText(panel)) << panel;
    EXPECT_EQ(gz->StatusBar->PanelText(1), Ru("Текущий журнал: Saturday.log.gz"));
}

TEST(CompressedLog, DamagedArchiveIsToldOnceWithItsNameAndPlace) {
    TTempDir dir;
    const std::string bytes = LogBytes(ManyLines());
    const std::string packed = GzipBytes(bytes);
    // Half of the packed bytes leave the compressed stream without its end, so unpacking breaks
    // off partway through the text.
    const std::string path = dir.Write("Saturday.log.gz", packed.substr(0, packed.size() / 2));
    QStringList reports;
    const auto savedReport = TApplication::Report;
    // Set before the window opens, so that a report made while it opens is caught too.
    TApplication::Report = [&reports](const QString& text) { reports << text; };
    const auto window = OpenWindow(dir, path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 10000));
    // Reloads of the same archive, by the timer and by the user, say nothing more.
    window->LogRefresh();
    window->miRefreshLog->trigger();
    // Gives the event loop 300 ms to deliver a second report, if there is one, before the count is
    // taken.
    QTest::qWait(300);
    // Restored ahead of ASSERT_EQ, which returns from the test on failure and would leave the
    // static handler with a reference to a destroyed list.
    TApplication::Report = savedReport;
    ASSERT_EQ(reports.size(), 1) << reports.join("\n").toStdString();
    // The offset counts unpacked bytes, which is why it can cut the original text below.
    const std::uint64_t shown = window->Log->ArchiveDamage().Offset;
    EXPECT_EQ(reports[0], Ru("Архив Saturday.log.gz обрывается после ") +
                              ToQString(GroupDigits(shown)) +
                              Ru(" байт; показано то, что до обрыва"));
    // What precedes the cut is shown: every line that ends before it.
    const std::string before = bytes.substr(0, shown);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = before.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    // The extra row is the grid's row 0, which holds no log line; a line that the break cuts short
    // gets no row.
    EXPECT_EQ(window->View->Grid.RowCount(), lines + 1);
    EXPECT_GT(lines, 1000u);
}

TEST(CompressedLog, OpenDialogOffersCompressedLogsAfterItsTwoEntries) {
    TUiFixture f(SampleLogLines());
    // The handler is set first because miOpenLogClick returns only once the dialog is closed,
    // which reject does.
    WhenModal([&](QWidget* dialog) {
        auto* open = static_cast<QFileDialog*>(dialog);
        EXPECT_EQ(open->nameFilters(),
                  (QStringList{Ru("Lumivarex log-файл (*.log)"), Ru("Все файлы (*.*)"),
                               Ru("Журналы (*.log *.log.gz)")}));
        EXPECT_EQ(open->selectedNameFilter(), Ru("Lumivarex log-файл (*.log)"));
        open->reject();
    });
    f.Window->miOpenLogClick();
}
