/*
 * Drives the log window through its menu items, keys and dialogs to check row marks, the
 * marked-only filter and the saving of rows to a file. Each test builds its own TUiFixture and
 * reads results back from the grid, the status panel, grabbed images or files on disk. A modal
 * dialog holds up the command that opened it, so the helpers at the top queue an answer first and
 * the test triggers the command afterwards. The grid's row 0 is the header, so a log of seven
 * records gives a RowCount of 8 and row r shows record r - 1.
 */
#include "Application.h"
#include "LoadProgress.h"
#include "MarkBand.h"
#include "QtText.h"
#include "TempDir.h"
#include "UiFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The letter after "&", lower case; none when the caption has none.
QChar Accelerator(const QString& caption) {
    const qsizetype at = caption.indexOf('&');
    // A caption that ends in "&" counts as having none, which also keeps the index inside the
    // string. "Сохранить с&троки" gives "т".
    return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toLower() : QChar();
}

// Answers the save dialog with `name` in the log's folder, after `before`, then lets the command
// go on.
void WhenSaveDialog(const std::string& name, std::function<void()> before = {}) {
    // Both arguments are captured by value because the lambda runs after this function has
    // returned, once the dialog is up.
    WhenModal([name, before](QWidget* dialog) {
        auto* save = static_cast<QFileDialog*>(dialog);
        if (before)
            before();
        // A name of the user's own instead of the file offered, which the dialog shows selected
        // (typing into the focused name drops that selection; offscreen the name has no focus).
        save->findChild<QAbstractItemView*>("listView")->clearSelection();
        // The child names are those of Qt's own file dialog widgets, so this needs that dialog and
        // not the platform's native one.
        save->findChild<QLineEdit*>("fileNameEdit")->setText(QFile::decodeName(name.c_str()));
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(save, "accept"); // as the Save button does
    });
}

// Runs `action` on the next message box once it is up (not on the dialog that opens it).
template <typename F> void WhenMessageBox(F action) {
    // Looks once per pass of the event loop and queues itself again while the active modal widget
    // is absent or is some other dialog. It therefore can be armed before a file dialog opens and
    // will wait past it. There is no limit on the tries, so a box that never comes leaves it
    // polling.
    QTimer::singleShot(0, [action] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            action(box);
        else
            WhenMessageBox(action);
    });
}

// Takes the text of the next message box and closes it.
void WhenMessage(QString& text) {
    // The text is held by reference, so the caller's string must outlive the box. Closing the box
    // lets the command that showed it go on.
    WhenMessageBox([&text](QMessageBox* box) {
        text = box->text();
        box->close();
    });
}

} // namespace

// Checks a table of the mark and save items: caption, shortcut, checkable state and the menu that
// holds each. The accelerators must differ within a menu, since a letter shared by two items no
// longer picks one of them directly.
TEST(MarksAndExport, NewItems_HaveTheirCaptionsKeysAndFreeAccelerators) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    const struct {
        QAction* item;
        QMenu* menu;
        const char* caption;
        const char* key;
        bool checkable;
    } items[] = {
        {w.miSaveLines, w.mFile, "Сохранить с&троки как...", "Ctrl+S", false},
        {w.miMark, w.mEdit, "&Отметить строку", "Ctrl+M", false},
        {w.miNextMark, w.mEdit, "&Следующая отметка", "F2", false},
        {w.miPreviousMark, w.mEdit, "&Предыдущая отметка", "Shift+F2", false},
        {w.miClearMarks, w.mEdit, "Снять все о&тметки", "", false},
        {w.miMarkedOnly, w.mFilter, "Только от&меченные", "", true},
        {w.pmMark, w.pmFilter, "От&метить строку\tCtrl+M", "", false},
    };
    for (const auto& i : items) {
        EXPECT_EQ(i.item->text(), Ru(i.caption)) << i.caption;
        EXPECT_EQ(i.item->shortcut(), QKeySequence(i.key)) << i.caption;
        EXPECT_EQ(i.item->isCheckable(), i.checkable) << i.caption;
        EXPECT_FALSE(i.item->isChecked()) << i.caption;
        EXPECT_TRUE(i.menu->actions().contains(i.item)) << i.caption;
        for (QAction* other : i.menu->actions()) {
            if (other == i.item)
                continue;
            // Separators and captions without "&" yield a null QChar, which differs from the
            // letter of every item in the table.
            EXPECT_NE(Accelerator(other->text()), Accelerator(i.item->text()))
                << i.caption << " and " << other->text().toStdString();
        }
    }
    EXPECT_EQ(w.mFile->actions().indexOf(w.miSaveLines),
              w.mFile->actions().indexOf(w.miRefreshLog) + 1);
    EXPECT_EQ(w.mFilter->actions().indexOf(w.miMarkedOnly),
              w.mFilter->actions().indexOf(w.miSummary) - 1)
        << "the last item but the summary's, which ends the menu";
}

TEST(MarksAndExport, Keys_MarkJumpBetweenMarksAndShowOnlyTheMarked) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    // Shortcuts are matched against the active window, so it is activated and the grid focused
    // before keys are sent.
    w.activateWindow();
    w.SGLog->setFocus();
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    QTest::keyClick(w.SGLog, Qt::Key_M, Qt::ControlModifier); // row 1
    QTest::keyClick(w.SGLog, Qt::Key_Down);
    QTest::keyClick(w.SGLog, Qt::Key_Down);
    QTest::keyClick(w.SGLog, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.SGLog, Qt::Key_M, Qt::ControlModifier); // rows 3 and 4
    // Collects the marked rows as currently shown. Under a filter the row numbers would be those
    // of the filtered view.
    const auto marked = [&] {
        std::vector<std::size_t> rows;
        for (std::size_t row = 1; row < f.Grid().RowCount(); ++row)
            if (w.View->IsMarkedRow(row))
                rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(marked(), (std::vector<std::size_t>{1, 3, 4})) << "one toggle per press";

    // End goes to row 7, below the last mark at row 4, so F2 has nowhere to go. Shift+F2 then
    // walks up through 4, 3 and 1.
    QTest::keyClick(w.SGLog, Qt::Key_End);
    QTest::keyClick(w.SGLog, Qt::Key_F2);
    EXPECT_EQ(f.Grid().Row(), 7u) << "no mark below: no move, no wrap";
    QTest::keyClick(w.SGLog, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(f.Grid().Row(), 4u);
    QTest::keyClick(w.SGLog, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(f.Grid().Row(), 3u);
    QTest::keyClick(w.SGLog, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(f.Grid().Row(), 1u);
    EXPECT_EQ(w.miFilterThread->text(), Ru("Фильтр по &нити: 0001 (KDR)")) << "announced";
    QTest::keyClick(w.SGLog, Qt::Key_F2);
    EXPECT_EQ(f.Grid().Row(), 3u);

    w.miMarkedOnly->trigger();
    EXPECT_TRUE(w.miMarkedOnly->isChecked());
    // The header and the three marked records.
    EXPECT_EQ(f.Grid().RowCount(), 4u);
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  отмеченные"));
    // The command that removes filters must be available even when the marked-only filter is the
    // only one on.
    EXPECT_TRUE(w.miFilter0->isEnabled());
    EXPECT_TRUE(w.pmFilter0->isEnabled());
    EXPECT_FALSE(w.miFilter->isChecked()) << "no kind or text filter";
    w.pmMark->trigger(); // the popup's twin unmarks the selected row's record
    EXPECT_EQ(f.Grid().RowCount(), 3u);
    // Removing the filter also unchecks the marked-only item but keeps the marks: three were set
    // and one was taken off above, so two remain.
    w.miFilter0->trigger();
    EXPECT_FALSE(w.miMarkedOnly->isChecked());
    EXPECT_EQ(f.Panel(2), Ru("Фильтр: выкл."));
    EXPECT_EQ(f.Grid().RowCount(), 8u);
    EXPECT_EQ(marked().size(), 2u);
    w.miClearMarks->trigger();
    EXPECT_TRUE(marked().empty());
}

TEST(MarksAndExport, MarkedOnly_IsSwitchedOffWithTheMarksOfAnotherFileAndByClearingThem) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    // An ASSERT leaves only this lambda, not the test, so the checks after the call still run. The
    // expected 3 rows are the header and the two marked records.
    const auto markTwoAndShowOnlyThem = [&] {
        f.Grid().SetSelection(2, 3);
        w.miMark->trigger();
        w.miMarkedOnly->trigger();
        ASSERT_TRUE(w.miMarkedOnly->isChecked());
        ASSERT_EQ(f.Grid().RowCount(), 3u);
    };
    const auto showsEveryRowUnfiltered = [&](const char* what) {
        EXPECT_FALSE(w.miMarkedOnly->isChecked()) << what;
        EXPECT_FALSE(w.miFilter0->isEnabled()) << what;
        EXPECT_EQ(f.Grid().RowCount(), w.Log->Count() + 1) << what;
        EXPECT_EQ(f.Panel(2), Ru("Фильтр: выкл.")) << what;
    };
    markTwoAndShowOnlyThem();
    const std::vector<std::string> other = {" 28.03.2004 09:00:00 0001 one",
                                            " 28.03.2004 09:00:01 0001 two",
                                            "!28.03.2004 09:00:02 0001 three"};
    w.OpenLog(f.Dir.Write("Sunday.log", LogBytes(other)));
    showsEveryRowUnfiltered("another file opened");
    EXPECT_EQ(w.Log->Count(), 3u);

    // Rows 2 and 3 exist in the three-record file too, so the same helper fits.
    markTwoAndShowOnlyThem();
    w.miClearMarks->trigger();
    showsEveryRowUnfiltered("every mark cleared");
}

TEST(MarksAndExport, MarksAndTheMarkedOnlyFilter_AreNeverSaved) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    const std::string ini = f.Dir.File("OrvLog.ini");
    // Saves the filter and then the settings, and returns the bytes of the ini file. The baseline
    // comes from the same two commands, so any difference later can only come from the marks and
    // the marked-only filter.
    const auto saved = [&] {
        w.miFilterSave->trigger();
        w.miSaveIni->trigger();
        return ReadAll(ini);
    };
    const std::string before = saved();
    f.Grid().SetSelection(2, 4);
    w.miMark->trigger();
    w.miMarkedOnly->trigger();
    ASSERT_EQ(f.Grid().RowCount(), 4u);
    EXPECT_EQ(saved(), before);
}

// Compares two grabs of the viewport, taken with the same row selected, so that they differ by the
// marks alone. Rows 2 to 5 are marked; rows 1, 6 and 7 serve as controls where no band may appear.
TEST(MarksAndExport, Painting_TheMarkShowsOnColouredAndSelectedRows) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    w.resize(w.width(), 400); // every row on the screen
    QApplication::processEvents();
    f.Grid().SetSelection(5, 5);
    // The selection was set on the grid object directly, so the widget is brought in line with it
    // before the grab.
    w.SGLog->SyncWithGrid();
    const QImage unmarked = w.SGLog->viewport()->grab().toImage();
    f.Grid().SetSelection(2, 5);
    w.miMark->trigger(); // the connection, violation, dashed and information rows
    f.Grid().SetSelection(5, 5);
    w.SGLog->SyncWithGrid();
    const QImage image = w.SGLog->viewport()->grab().toImage();
    const int band = MarkBand::Width(f.Grid().DefaultRowHeight);
    for (std::size_t row = 1; row <= 7; ++row) {
        const QRect kind = w.SGLog->CellRect(0, row);
        const bool marked = row >= 2 && row <= 5;
        const int y = kind.center().y();
        EXPECT_EQ(image.pixelColor(kind.left(), y) == MarkBand::Edge, marked) << row;
        EXPECT_EQ(image.pixelColor(kind.left() + 1, y) == MarkBand::Fill, marked) << row;
        // At mid height the band's first column is edge and the next is fill. Its last column is
        // sampled at the top of the cell, where the edge colour is expected as well.
        EXPECT_EQ(image.pixelColor(kind.left() + band - 1, kind.top()) == MarkBand::Edge, marked)
            << row;
    }
    // The band hides none of the kind character, nor pushes any of it out of its cell: the
    // character's pixels right of the band are as many as in the unmarked cell.
    const auto inked = [&](const QImage& picture, std::size_t row, int from) {
        // Counts the pixels that differ from the cell's background, which is sampled near the top
        // right corner, away from the character. QRect's right() and bottom() are the last pixels
        // inside, hence the <= in the loops.
        const QRect kind = w.SGLog->CellRect(0, row);
        const QColor background = picture.pixelColor(kind.right() - 1, kind.top() + 1);
        int count = 0;
        for (int y = kind.top(); y <= kind.bottom(); ++y)
            for (int x = from; x <= kind.right(); ++x)
                count += picture.pixelColor(x, y) != background;
        return count;
    };
    for (const std::size_t row : {2, 3}) { // "+" and "!"; the dashed row's is grey on grey
        const QRect kind = w.SGLog->CellRect(0, row);
        // Guards the next check, which would also hold if no character were drawn at all.
        EXPECT_GT(inked(unmarked, row, kind.left()), 0) << row;
        EXPECT_EQ(inked(image, row, kind.left() + band), inked(unmarked, row, kind.left())) << row;
    }
    // Beside the band each row keeps its colours.
    const auto message = [&](std::size_t row) {
        const QRect cell = w.SGLog->CellRect(5, row);
        return image.pixelColor(cell.right() - 3, cell.top() + 1);
    };
    EXPECT_EQ(message(3), QColor(255, 0, 0)) << "violation";
    EXPECT_EQ(message(4), QColor(128, 128, 128)) << "dashed date";
    EXPECT_EQ(message(5), w.palette().color(QPalette::Active, QPalette::Highlight)) << "selected";
    const QRect kind = w.SGLog->CellRect(0, 5);
    EXPECT_EQ(image.pixelColor(kind.right() - 1, kind.top() + 1),
              w.palette().color(QPalette::Active, QPalette::Highlight));
}

TEST(MarksAndExport, SaveDialog_OffersTheLogsFolderAndNameThenSavesTheRows) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    w.activateWindow();
    w.SGLog->setFocus();
    WhenModal([&](QWidget* dialog) {
        auto* save = static_cast<QFileDialog*>(dialog);
        EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(save->directory().absolutePath().toStdString(), f.Dir.Path.string());
        // The name offered is the log's own with "-выборка" put before the extension: Saturday.log
        // gives Saturday-выборка.log.
        EXPECT_EQ(save->selectedFiles().value(0),
                  QFile::decodeName(f.Dir.File("Saturday-выборка.log").c_str()));
        EXPECT_EQ(save->nameFilters(), (QStringList{Ru("Журналы (*.log)"), Ru("Все файлы (*)")}));
        EXPECT_EQ(save->selectedNameFilter(), Ru("Журналы (*.log)"));
        QMetaObject::invokeMethod(save, "accept");
    });
    QTest::keyClick(w.SGLog, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadAll(f.Dir.File("Saturday-выборка.log")), LogBytes(SampleLogLines()))
        << "one row selected: every row";
    EXPECT_FALSE(w.Progress->Busy());

    // The selection is given bottom to top; rows 2 and 3 are still saved in log order, as lines[1]
    // and lines[2].
    f.Grid().SetSelection(3, 2);
    WhenSaveDialog("two.log");
    w.miSaveLines->trigger();
    const std::vector<std::string> lines = SampleLogLines();
    EXPECT_EQ(ReadAll(f.Dir.File("two.log")), LogBytes({lines[1], lines[2]}));

    // A cancelled dialog must add no file, which the count below confirms.
    WhenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    w.miSaveLines->trigger();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.Dir.Path), {}), 3)
        << "the log and the two saved files, no temporary file";
}

TEST(MarksAndExport, Save_RefusesTheOpenLogAndSaysSo) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    QString message;
    // Accepting an existing name opens the replace question inside accept itself, so its answer
    // has to be queued beforehand. The wait for the refusal is queued only after Yes is clicked,
    // so it doesn't take the question for the message.
    WhenSaveDialog("Saturday.log", [&message] {
        // The dialog asks first whether to replace the file that is there; then the command
        // tells why it did not.
        WhenMessageBox([&message](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();
            WhenMessage(message);
        });
    });
    w.miSaveLines->trigger();
    EXPECT_EQ(message, Ru("Открытый журнал не перезаписывается: строки не сохранены."));
    EXPECT_EQ(ReadAll(f.LogPath), LogBytes(SampleLogLines()));
}

TEST(MarksAndExport, Save_ALogChangedSinceTheLoadIsToldAndLoadedAgain) {
    std::vector<std::string> lines;
    // Well over 100,000 bytes in all, so the save can't be done from one small read.
    for (int i = 0; i < 3000; ++i) // several blocks of the file
        lines.push_back(" 27.03.2004 10:00:00 0A1F line " + std::to_string(i));
    TUiFixture f(lines);
    {
        std::FILE* file = std::fopen(f.LogPath.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // Offset 26 is the "l" of "line" in the first record: a space, 10 characters of date, a
        // space, 8 of time, a space, 4 of thread and a space. Four bytes replace four, so the file
        // keeps its size.
        std::fseek(file, 26, SEEK_SET);
        std::fputs("LINE", file);
        std::fclose(file);
    }
    WhenSaveDialog("out.log");
    QString message;
    // Armed before the trigger along with the dialog's answer; it passes over the save dialog and
    // takes the message that follows.
    WhenMessage(message);
    f.Window->miSaveLines->trigger();
    EXPECT_EQ(message, Ru("Журнал изменился после загрузки: строки не сохранены. Журнал будет "
                          "загружен заново."));
    EXPECT_FALSE(std::filesystem::exists(f.Dir.File("out.log")));
    QApplication::processEvents();
    EXPECT_EQ(f.Grid().Cell(5, 1), "LINE 0") << "loaded again";
}

TEST(MarksAndExport, Save_AFailedWriteReachesTheErrorReportAndLeavesNothing) {
    // Each line has 96 characters, so the rows come to at least 192,000 bytes, far beyond the
    // 65,536 allowed below.
    std::vector<std::string> lines(2000, " 27.03.2004 10:00:00 0A1F " + std::string(70, 'x'));
    TUiFixture f(lines);
    TFormOrvLog& w = *f.Window;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error instead.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process can raise it again afterwards without
    // privileges.
    small.rlim_cur = 65536;
    QStringList reports;
    const auto savedReport = TApplication::Report;
    TApplication::Report = [&reports](const QString& text) { reports << text; };
    // Once the dialog is up: Qt writes nothing of its own.
    WhenSaveDialog("out.log", [&] { setrlimit(RLIMIT_FSIZE, &small); });
    // From the event loop, where the error report is.
    QTimer::singleShot(0, w.miSaveLines, &QAction::trigger);
    // Waiting runs the event loop, which fires the queued trigger and the dialog's answer. EXPECT
    // is used so that a timeout still reaches the lines that restore the limit, the signal handler
    // and the report function: all are shared by the whole process, and the report lambda refers
    // to a local list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 20000));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    TApplication::Report = savedReport;
    EXPECT_EQ(reports, QStringList{QFile::decodeName(
                           ("Cannot create file " + f.Dir.File("out.log")).c_str())});
    EXPECT_FALSE(w.Progress->Busy());
    // Only the log is left: neither out.log nor a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.Dir.Path), {}), 1);
}
