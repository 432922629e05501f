// The line window: opened by Enter or a double click, one instance and not modal, it shows the
// current row's record and follows it; a long message opens with its first megabyte and the rest
// comes in slices between events; a copy gives the message's own bytes; nothing is shown of a line
// the file no longer holds as loaded, nor read while a load is under way.

#include "BreakMarks.h"
#include "LoadProgress.h"
#include "MyUtils.h"
#include "QtText.h"
#include "UiFixture.h"
#include "fLine.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> SampleLines() {
    return {
        ".27.03.2004 08:00:00 0001 001KDR Lumivarex started",
        "+27.03.2004 08:00:01 0A1C connected",
        "!27.03.2004 08:00:02 0A1C access violation at 0x1",
        " 27.03.2004 08:00:04 0A1C information",
    };
}

// Opens the line window on grid row `row` by Enter, as a user does.
TFormLine& OpenOn(TUiFixture& f, std::size_t row) {
    f.Grid().SelectRow(row);
    f.Window->SGLog->SyncWithGrid();
    QTest::keyClick(f.Window->SGLog, Qt::Key_Return);
    EXPECT_NE(f.Window->FormLine, nullptr);
    return *f.Window->FormLine;
}

QString Fields(const TFormLine& line) {
    return line.edKind->text() + "|" + line.edDate->text() + "|" + line.edTime->text() + "|" +
           line.edLC->text() + "|" + line.edThread->text() + "|" + line.edMessage->MessageText();
}

} // namespace

TEST(LineWindow, EnterAndDoubleClickOpenOneWindowThatFollowsTheCurrentRow) {
    TUiFixture f(SampleLines());
    TFormOrvLog& w = *f.Window;
    TFormLine& line = OpenOn(f, 3);
    EXPECT_TRUE(line.isVisible());
    EXPECT_FALSE(line.isModal());
    EXPECT_EQ(line.windowTitle(), Ru("Строка журнала"));
    EXPECT_EQ(Fields(line), "!|27.03.2004|08:00:02|KDR|0A1C|access violation at 0x1");
    EXPECT_FALSE(line.lblLength->isVisible());
    EXPECT_FALSE(line.btnLoadRest->isVisible());

    // The grid still takes keys; the window follows its current row.
    QTest::keyClick(w.SGLog, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(Fields(line), " |27.03.2004|08:00:04|KDR|0A1C|information");
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    QApplication::processEvents();
    EXPECT_EQ(Fields(line), ".|27.03.2004|08:00:00|KDR|0001|001KDR Lumivarex started");

    line.resize(700, 250);
    line.close();
    const QPoint second = w.SGLog->CellRect(5, 2).center();
    QTest::mouseDClick(w.SGLog->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(w.FormLine, &line) << "one instance";
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(line.size(), QSize(700, 250)) << "its size while the program runs";
    EXPECT_EQ(f.Grid().Row(), 2u);
    EXPECT_EQ(Fields(line), "+|27.03.2004|08:00:01|KDR|0A1C|connected");

    // A rebuild that moves the current row to another record is followed too.
    w.pmFilter6->trigger(); // only errors: the last row is selected
    QApplication::processEvents();
    EXPECT_EQ(line.edKind->text(), "!");
}

TEST(LineWindow, ThePlaceholderRowShowsNoFields) {
    TUiFixture f({});
    TFormLine& line = OpenOn(f, 1);
    EXPECT_EQ(Fields(line), "|||||");
    EXPECT_EQ(line.Shown()->Record(), std::nullopt);
}

TEST(LineWindow, ALongMessageOpensWithItsFirstMegabyteAndTheRestComesInSlices) {
    std::string message;
    for (int i = 0; message.size() < (std::size_t{12} << 20); ++i)
        message += "part" + std::to_string(i) + (i % 7 ? " " : "");
    TUiFixture f({"+27.03.2004 08:00:00 0001 before", "!27.03.2004 08:00:01 0001 " + message,
                  "+27.03.2004 08:00:02 0001 after"});
    TFormLine& line = OpenOn(f, 2);
    EXPECT_EQ(line.edMessage->MessageText().size(), static_cast<qsizetype>(TLineRecord::FirstPart));
    EXPECT_TRUE(line.lblLength->isVisible());
    EXPECT_EQ(line.lblLength->text(),
              Ru("Показано 1,0 из ") +
                  QString::number(message.size() / 1048576.0, 'f', 1).replace('.', ',') +
                  Ru(" МБ сообщения (") + ToQString(GroupDigits(message.size())) + Ru(" байт)"));
    ASSERT_TRUE(line.btnLoadRest->isVisible());

    // Between slices the event loop runs: a timer of no delay ticks many times meanwhile.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    QTest::mouseClick(line.btnLoadRest, Qt::LeftButton);
    EXPECT_TRUE(line.Loading());
    EXPECT_FALSE(line.btnLoadRest->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line.Loading(); }, 120000));
    ticker.stop();
    EXPECT_GT(ticks, 2);
    EXPECT_TRUE(line.edMessage->MessageText() == QString::fromLatin1(message))
        << "the whole message";
    EXPECT_FALSE(line.lblLength->isVisible());
    EXPECT_FALSE(line.btnLoadRest->isVisible());
}

TEST(LineWindow, ACopyGivesTheMessagesOwnCharacters) {
    // Every byte a line can hold, an LF among them, across the cuts between blocks.
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        if (c != '\r')
            bytes += static_cast<char>(c);
    std::string message;
    while (message.size() < 3 * TMessageBlocks::MaxBlock)
        message += bytes + " ";
    // And a run without a blank longer than a block.
    message.append(TMessageBlocks::MaxBlock + 100, 'x');
    message += " end";
    TUiFixture f({"!27.03.2004 08:00:01 0001 " + message, " 27.03.2004 08:00:02 0001 after"});
    TFormOrvLog& w = *f.Window;
    TFormLine& line = OpenOn(f, 1);
    ASSERT_EQ(line.edMessage->MessageText(), ToQString(message));
    EXPECT_GT(line.edMessage->document()->blockCount(), 2) << "shown in several blocks";
    line.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &line; }, 5000));
    line.edMessage->setFocus();
    QApplication::clipboard()->setText("before");
    QTest::keyClick(line.edMessage, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(line.edMessage, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == ToQString(message)) << "not the grid's rows";
    // The fields copy as edits do.
    line.edThread->selectAll();
    line.edThread->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "0001");
    EXPECT_EQ(f.Grid().SelectionTop(), f.Grid().SelectionBottom())
        << "the grid's block is as it was";
    EXPECT_FALSE(w.isActiveWindow());
}

TEST(LineWindow, ACopyKeepsItsTextWhenTheWindowMovesOnOrCloses) {
    // The clipboard reads a copy's text from the window when asked; the window must hand it over
    // before it shows something else, or the copy would give the next line, or nothing.
    std::string bytes;
    for (int c = 1; c < 256; ++c)
        if (c != '\r')
            bytes += static_cast<char>(c);
    std::string message;
    while (message.size() < 3 * TMessageBlocks::MaxBlock)
        message += bytes + " " + std::string(100, 'y');
    TUiFixture f({"!27.03.2004 08:00:01 0001 " + message, " 27.03.2004 08:00:02 0001 after"});
    TFormOrvLog& w = *f.Window;
    TFormLine& line = OpenOn(f, 1);
    ASSERT_EQ(line.edMessage->MessageText(), ToQString(message));
    // All of it, and a part across the cuts between blocks.
    for (const bool all : {true, false}) {
        OpenOn(f, 1);
        QTextCursor cursor = line.edMessage->textCursor();
        if (all) {
            cursor.select(QTextCursor::Document);
        } else {
            cursor.setPosition(300);
            cursor.setPosition(2 * static_cast<int>(TMessageBlocks::MaxBlock) + 50,
                               QTextCursor::KeepAnchor);
        }
        line.edMessage->setTextCursor(cursor);
        line.edMessage->copy();
        const QString copied = QApplication::clipboard()->text();
        if (all) {
            EXPECT_TRUE(copied == ToQString(message));
        } else {
            EXPECT_GT(copied.size(), static_cast<qsizetype>(TMessageBlocks::MaxBlock));
            EXPECT_TRUE(ToQString(message).contains(copied));
        }
        QTest::keyClick(w.SGLog, Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(line.edMessage->MessageText(), "after");
        EXPECT_TRUE(QApplication::clipboard()->text() == copied) << all << ": the window moved on";
        line.close();
        EXPECT_TRUE(QApplication::clipboard()->text() == copied) << all << ": closed";
        w.SGLog->setFocus();
        QTest::keyClick(w.SGLog, Qt::Key_Up);
    }
}

TEST(LineWindow, ALineTheFileNoLongerHoldsAsLoadedIsNotShown) {
    const std::string first = " 27.03.2004 08:00:00 0001 first";
    const std::string message(100000, 'm');
    TUiFixture f(
        {first, "!27.03.2004 08:00:01 0001 " + message, " 27.03.2004 08:00:02 0001 the last line"});
    TFormOrvLog& w = *f.Window;
    // Rewritten in place, in a block that nothing has read back yet: the grid's cell read only
    // the message's first bytes.
    {
        std::FILE* file = std::fopen(f.LogPath.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(first.size() + 2 + 26 + 80000), SEEK_SET);
        std::fputs("REWRITTEN", file);
        std::fclose(file);
    }
    TFormLine& line = OpenOn(f, 2);
    EXPECT_FALSE(line.edMessage->MessageText().contains("REWRITTEN"));
    EXPECT_EQ(line.edMessage->MessageText(), "");
    EXPECT_EQ(line.edKind->text(), "");
    EXPECT_TRUE(line.lblLength->text().contains(Ru("изменился")));
    // The window loads the file again and the line window shows the row then current.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Log->FileChanged(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(Fields(line), " |27.03.2004|08:00:02|???|0001|the last line");
}

TEST(LineWindow, NothingIsReadDuringALoadAndALogLoadedAnewIsDropped) {
    std::vector<std::string> lines;
    for (int i = 0; i < 120000; ++i) // megabytes: the load reports its progress
        lines.push_back(" 27.03.2004 08:00:00 0001 line " + std::to_string(i) + " of many");
    TUiFixture f(lines);
    TFormOrvLog& w = *f.Window;
    TFormLine& line = OpenOn(f, 3);
    ASSERT_EQ(line.edMessage->MessageText(), "line 2 of many");
    const TLineRecord* shown = line.Shown();
    int during = 0;
    const auto progress = w.Log->OnProgress;
    w.Log->OnProgress = [&](std::uint64_t done, std::uint64_t total) {
        progress(done, total);
        // The grid's current row now names a record of the log being loaded.
        line.ShowCurrentRow();
        line.Follow();
        QApplication::processEvents();
        ++during;
        EXPECT_EQ(line.Shown(), shown);
        EXPECT_EQ(line.edMessage->MessageText(), "line 2 of many") << "as it was";
    };
    QTest::keyClick(w.SGLog, Qt::Key_R, Qt::ControlModifier);
    w.Log->OnProgress = progress;
    EXPECT_GT(during, 0);
    QApplication::processEvents();
    ASSERT_NE(line.Shown(), nullptr);
    EXPECT_TRUE(line.Shown()->Current());
    EXPECT_EQ(line.edMessage->MessageText(), "line 119999 of many") << "the row now current";
}

TEST(BreakMarks, ARunWithoutABlankGetsAMarkEveryRunCharsAndABlankStartsAnew) {
    // Every mark counts anew: a run of megabytes needs a place to break in each stretch, not
    // only in its first.
    const QString mark{QChar(BreakMark)};
    const struct {
        QString text;
        int runChars;
        QString marked;
    } cases[] = {
        {"abc", 4, "abc"},
        {"abcd", 4, QString("abcd") + mark},
        {"abcdefghij", 4, QString("abcd") + mark + "efgh" + mark + "ij"},
        {"abc defg hi", 4, QString("abc defg") + mark + " hi"},
        {"ab\ncdefgh", 4, QString("ab\ncdef") + mark + "gh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithBreakMarks(c.text, c.runChars), c.marked) << c.text.toStdString();
}
