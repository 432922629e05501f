// A log of several files in the window: opened from the open dialog, the period dialog and the
// command line; the title, the status panel and the line window name its files.

#include "Application.h"
#include "Gzip.h"
#include "QtText.h"
#include "UiFixture.h"
#include "fLine.h"
#include "fPeriod.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

std::string Day(const char* date, int lines) {
    std::string bytes;
    for (int i = 0; i < lines; ++i)
        bytes += std::string("!") + date + " 10:00:0" + std::to_string(i) + " 0A1C line " +
                 std::to_string(i) + "\r\n";
    return bytes;
}

// Three day files in the fixture's folder, and the fixture's own log, of another day.
struct TSeriesFixture : TUiFixture {
    TSeriesFixture() : TUiFixture(SampleLogLines()) {
        Paths = {Dir.Write("20040329.log", Day("29.03.2004", 3)),
                 Dir.Write("20040330.log", Day("30.03.2004", 2)),
                 Dir.Write("20040328.log", Day("28.03.2004", 4))};
    }
    std::vector<std::string> Paths;
};

QTreeWidget* PeriodList(QWidget* dialog) {
    return static_cast<TFormPeriod*>(dialog)->List;
}

} // namespace

TEST(SeriesUi, SeveralFilesChosenInTheOpenDialogOpenAsOneLog) {
    TSeriesFixture f;
    TFormOrvLog& w = *f.Window;
    const QString title = w.windowTitle();
    WhenModal([&](QWidget* dialog) {
        auto* open = static_cast<QFileDialog*>(dialog);
        EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFiles);
        open->selectFile("\"20040329.log\" \"20040328.log\"");
        QMetaObject::invokeMethod(open, "accept");
    });
    w.miOpenLogClick();
    ASSERT_EQ(w.Log->SeriesFiles().size(), 2u);
    EXPECT_EQ(f.Grid().RowCount(), 1u + 4 + 3);
    const std::string folder = f.Dir.Path.filename().string();
    EXPECT_EQ(w.windowTitle(),
              title + Ru(" — ") + QString::fromStdString(folder) + Ru(" — 2 журнала"));
    // The last row is the later day's; the first row the earlier's.
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: 20040329.log"));
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: 20040328.log"))
        << f.Panel(1).toStdString() << " row " << f.Grid().Row();
    EXPECT_EQ(std::string(w.Log->Item(0).Text()), "line 0");

    // One file opened again: the design's title and panel.
    WhenModal([&](QWidget* dialog) {
        auto* open = static_cast<QFileDialog*>(dialog);
        open->selectFile(QString::fromStdString(f.Paths[1]));
        QMetaObject::invokeMethod(open, "accept");
    });
    w.miOpenLogClick();
    EXPECT_TRUE(w.Log->SeriesFiles().empty());
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: 20040330.log"));
}

TEST(SeriesUi, ThePeriodDialogListsTheFolderAndPicksDays) {
    TSeriesFixture f;
    const auto logs = ListLogFolder(f.Dir.Dir());
    TFormPeriod dialog(logs, f.Paths[0], f.Window.get());
    QTreeWidget* list = dialog.List;
    // The date files by date, the fixture's weekday file by its days.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Saturday.log");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "20040328.log");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "28.03.2004 10:00:00");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "28.03.2004 10:00:03");
    EXPECT_EQ(list->topLevelItem(1)->text(3), Ru("1 КБ"));
    // At first, the open log's day.
    EXPECT_EQ(dialog.edFrom->date(), QDate(2004, 3, 29));
    EXPECT_EQ(dialog.edTo->date(), QDate(2004, 3, 29));
    EXPECT_EQ(dialog.Chosen(), std::vector<std::string>{f.Paths[0]});
    // "с" moved back a day takes that day's file too.
    dialog.edFrom->setDate(QDate(2004, 3, 28));
    EXPECT_EQ(dialog.Chosen(), (std::vector<std::string>{f.Paths[2], f.Paths[0]}));
    // A selection in the list sets the days.
    list->clearSelection();
    list->topLevelItem(3)->setSelected(true);
    list->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(dialog.edFrom->date(), QDate(2004, 3, 27));
    EXPECT_EQ(dialog.edTo->date(), QDate(2004, 3, 30));
    EXPECT_EQ(dialog.Chosen(), (std::vector<std::string>{f.LogPath, f.Paths[1]}));
    // Days no file covers: nothing to open.
    dialog.edFrom->setDate(QDate(2004, 4, 5));
    dialog.edTo->setDate(QDate(2004, 4, 6));
    EXPECT_TRUE(dialog.Chosen().empty());
    EXPECT_FALSE(dialog.butOpen->isEnabled());
}

TEST(SeriesUi, ThePeriodDialogShowsACompressedFilesLastTimeOnceItIsDecompressed) {
    TSeriesFixture f;
    // A weekday file of two days, compressed: its days are known once its end is.
    std::string friday = Day("01.04.2004", 3);
    while (friday.size() < (3u << 20))
        friday += Day("01.04.2004", 9);
    friday += Day("02.04.2004", 2);
    f.Dir.Write("Friday.log.gz", GzipBytes(friday));
    TFormPeriod dialog(ListLogFolder(f.Dir.Dir()), f.Paths[0], f.Window.get());
    QTreeWidget* list = dialog.List;
    ASSERT_EQ(list->topLevelItemCount(), 5);
    QTreeWidgetItem* item = list->topLevelItem(4);
    ASSERT_EQ(item->text(0), "Friday.log.gz");
    const QString pending(QChar(0x2026));
    EXPECT_EQ(item->text(1), pending) << "its times still being found";
    EXPECT_EQ(item->text(2), pending);
    // Days that only its end covers, picked before that end is known.
    dialog.edFrom->setDate(QDate(2004, 4, 2));
    dialog.edTo->setDate(QDate(2004, 4, 2));
    EXPECT_TRUE(dialog.Chosen().empty());
    QTRY_COMPARE_WITH_TIMEOUT(item->text(2), QString("02.04.2004 10:00:01"), 20000);
    EXPECT_EQ(item->text(1), "01.04.2004 10:00:00");
    EXPECT_EQ(dialog.Chosen(), std::vector<std::string>{f.Dir.File("Friday.log.gz")});
    // A selection made by hand stays while the times come in.
    TFormPeriod other(ListLogFolder(f.Dir.Dir()), f.Paths[0], f.Window.get());
    other.List->clearSelection();
    other.List->topLevelItem(1)->setSelected(true);
    other.List->topLevelItem(3)->setSelected(true); // not the day between them
    const auto chosen = other.Chosen();
    ASSERT_EQ(chosen, (std::vector<std::string>{f.Paths[2], f.Paths[1]}));
    QTRY_COMPARE_WITH_TIMEOUT(other.List->topLevelItem(4)->text(2), QString("02.04.2004 10:00:01"),
                              20000);
    EXPECT_EQ(other.Chosen(), chosen);
    // Closed before its times are in: the search stops, and nothing found comes in after.
    TFormPeriod closed(ListLogFolder(f.Dir.Dir()), f.Paths[0], f.Window.get());
    closed.reject();
    QTest::qWait(300);
    EXPECT_EQ(closed.List->topLevelItem(4)->text(1), pending);
    EXPECT_EQ(closed.List->topLevelItem(4)->text(2), pending);
}

TEST(SeriesUi, ThePeriodDialogListsTheWorkingFolderForNamesGivenWithoutOne) {
    TSeriesFixture f;
    TFormOrvLog& w = *f.Window;
    const auto was = std::filesystem::current_path();
    std::filesystem::current_path(f.Dir.Path);
    w.OpenLogs({"20040328.log", "20040329.log"});
    // As a start-up with the names on its command line leaves it: the settings' own folder.
    w.Settings.Location.LogPath = f.Dir.File("nowhere") + "/";
    int listed = -1;
    WhenModal([&listed](QWidget* dialog) {
        listed = PeriodList(dialog)->topLevelItemCount();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    w.miOpenPeriod->trigger();
    std::filesystem::current_path(was);
    EXPECT_EQ(listed, 4);
}

TEST(SeriesUi, ThePeriodCommandOpensTheDaysPickedAndEscChangesNothing) {
    TSeriesFixture f;
    TFormOrvLog& w = *f.Window;
    EXPECT_EQ(w.miOpenPeriod->text(), Ru("Открыть &журналы за период..."));
    WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    w.miOpenPeriod->trigger();
    EXPECT_TRUE(w.Log->SeriesFiles().empty()) << "Esc opens nothing";
    EXPECT_EQ(f.Grid().RowCount(), 8u);

    WhenModal([](QWidget* dialog) {
        auto* period = static_cast<TFormPeriod*>(dialog);
        period->edFrom->setDate(QDate(2004, 3, 28));
        period->edTo->setDate(QDate(2004, 3, 30));
        EXPECT_EQ(PeriodList(dialog)->selectedItems().size(), 3);
        period->butOpen->click();
    });
    w.miOpenPeriod->trigger();
    ASSERT_EQ(w.Log->SeriesFiles().size(), 3u);
    EXPECT_EQ(f.Grid().RowCount(), 1u + 4 + 3 + 2);
    EXPECT_TRUE(w.windowTitle().endsWith(Ru(" — 3 журнала")));
    // The line window names the current row's file.
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    QTest::keyClick(w.SGLog, Qt::Key_Return);
    ASSERT_NE(w.FormLine, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.FormLine->windowTitle() == Ru("Строка журнала — 20040328.log"); }, 2000))
        << w.FormLine->windowTitle().toStdString();
    w.FormLine->close();
}

TEST(SeriesUi, TheNextDaysFileJoinsAtTheNextTick) {
    TSeriesFixture f;
    TFormOrvLog& w = *f.Window;
    w.OpenLogs({f.Paths[2], f.Paths[0]});
    ASSERT_EQ(f.Grid().RowCount(), 1u + 4 + 3);
    std::filesystem::remove(f.Paths[1]);
    w.LogRefresh();
    EXPECT_EQ(f.Grid().RowCount(), 1u + 4 + 3) << "no next day's file yet";
    f.Dir.Write("20040330.log", Day("30.03.2004", 2));
    w.LogRefresh();
    EXPECT_EQ(w.Log->SeriesFiles().size(), 3u);
    EXPECT_EQ(f.Grid().RowCount(), 1u + 4 + 3 + 2);
    EXPECT_EQ(f.Grid().Row(), f.Grid().RowCount() - 1) << "following goes on into it";
    EXPECT_TRUE(w.windowTitle().endsWith(Ru(" — 3 журнала")));
}

TEST(SeriesUi, ACutArchiveInTheSeriesIsToldWithItsName) {
    TSeriesFixture f;
    TFormOrvLog& w = *f.Window;
    std::string day;
    for (int i = 0; i < 400; ++i)
        day += Day("27.03.2004", 10);
    const std::string packed = GzipBytes(day);
    const std::string cut = f.Dir.Write("20040327.log.gz", packed.substr(0, packed.size() / 2));
    QStringList reports;
    const auto savedReport = TApplication::Report;
    TApplication::Report = [&reports](const QString& text) { reports << text; };
    // The last day the folder has: no next day's file joins at the tick.
    w.OpenLogs({cut, f.Paths[1]});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 10000));
    w.LogRefresh();
    QTest::qWait(300);
    TApplication::Report = savedReport;
    ASSERT_EQ(reports.size(), 1) << reports.join("\n").toStdString();
    EXPECT_TRUE(reports[0].startsWith(Ru("Архив 20040327.log.gz обрывается после ")))
        << reports[0].toStdString();
    ASSERT_EQ(w.Log->SeriesFiles().size(), 2u);
    EXPECT_TRUE(w.windowTitle().endsWith(Ru(" — 2 журнала")));
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: 20040330.log"));
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: 20040327.log.gz"));
}
