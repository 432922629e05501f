// The summary window and the text that hides rows, driven as a user drives them: Ctrl+I opens one
// window that is not modal and counts again after each rebuild; a double click or Enter on a
// row of each list sets its filter value; Ctrl+C copies the lists; the filter dialog's second
// text and the popup's command hide rows, "Снять фильтр" shows them again, and the save-filter
// command stores the text.

#include "PatternErrorLabel.h"
#include "QtText.h"
#include "UiFixture.h"
#include "fSummary.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TFormSummary& OpenSummary(TUiFixture& f) {
    QTest::keyClick(f.Window->SGLog, Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(f.Window->FormSummary, nullptr);
    return *f.Window->FormSummary;
}

// The rows of list `list` as the window shows them, cells joined by "|".
QStringList Rows(const TFormSummary& s, std::size_t list) {
    QStringList rows;
    const QTreeWidget* tree = s.lvLists[list];
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int col = 0; col < tree->columnCount(); ++col)
            cells << tree->topLevelItem(i)->text(col);
        rows << cells.join('|');
    }
    return rows;
}

// Double-clicks row `row` of list `list`, or presses Enter on it, and lets the rebuild and the
// count after it run.
void Activate(TFormSummary& s, std::size_t list, int row, bool enter) {
    s.tabLists->setCurrentIndex(static_cast<int>(list));
    QApplication::processEvents(); // the tab laid out
    QTreeWidget* tree = s.lvLists[list];
    QTreeWidgetItem* item = tree->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    if (enter) {
        QTest::keyClick(tree, Qt::Key_Return);
    } else {
        // The press of the first click, which a view holds the second to.
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(SummaryWindow, ItemsOpenOneWindowWhoseListsCountTheShownRows) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    EXPECT_EQ(w.miSummary->text(), Ru("Сводк&а"));
    EXPECT_EQ(w.miSummary->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(w.mFilter->actions().last(), w.miSummary);
    EXPECT_EQ(w.pmFilter->actions().last(), w.pmSummary);
    EXPECT_EQ(w.pmSummary->text(),
              Ru("Сводк&а") + "\t" + QKeySequence("Ctrl+I").toString(QKeySequence::NativeText));
    EXPECT_EQ(w.pmHideText->text(), Ru("Ск&рыть строки с этим текстом"));
    // No two items of a menu share an accelerator letter.
    for (QMenu* menu : {w.mFilter, w.pmFilter}) {
        QStringList letters;
        for (QAction* item : menu->actions()) {
            const qsizetype amp = item->text().indexOf('&');
            if (amp >= 0)
                letters << item->text().mid(amp + 1, 1).toLower();
        }
        EXPECT_EQ(letters.removeDuplicates(), 0) << letters.join(' ').toStdString();
    }

    TFormSummary& s = OpenSummary(f);
    EXPECT_TRUE(s.isVisible());
    EXPECT_FALSE(s.isModal());
    EXPECT_EQ(s.windowTitle(), Ru("Сводка"));
    EXPECT_EQ(Rows(s, 0),
              QStringList({" |" + Ru("информация") + "|1", "!|" + Ru("ошибки") + "|2",
                           "+|" + Ru("подключения") + "|1", "-|" + Ru("отключения") + "|1",
                           ".|" + Ru("запуски") + "|1", "@|" + Ru("письма") + "|1"}));
    EXPECT_EQ(s.lvLists[0]->topLevelItem(1)->foreground(0).color(), QColor(255, 0, 0))
        << "a kind in its grid colour";
    EXPECT_EQ(Rows(s, 1), QStringList({"KDR|27.03.2004 08:00:00|7|2"}));
    EXPECT_EQ(Rows(s, 2),
              QStringList({"0A1C|KDR|3|1", "0B10|KDR|2|1", "----|KDR|1|0", "0001|KDR|1|0"}));
    EXPECT_EQ(Rows(s, 3), QStringList({"27.03.2004 08:00|7"}));
    EXPECT_FALSE(s.tabLists->isTabVisible(4)) << "no pattern, no values";
    EXPECT_EQ(s.lblRows->text(), Ru("Строк: 7"));

    // A second press raises the same window; a filter command counts again.
    QTest::keyClick(w.SGLog, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(w.FormSummary, &s);
    w.pmFilter6->trigger();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(s.lblRows->text(), Ru("Строк: 2"));
    EXPECT_EQ(Rows(s, 0), QStringList({"!|" + Ru("ошибки") + "|2"}));

    // Ctrl+C copies every list, tab-separated.
    QApplication::clipboard()->clear();
    QTest::keyClick(s.lvLists[0], Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, ToQString(SummaryText(s.Lists())));
    EXPECT_TRUE(copied.startsWith(Ru("Типы событий\r\nТип\tНазвание\tСтрок\r\n!\tошибки\t2\r\n")))
        << copied.toStdString();
}

TEST(SummaryWindow, EachListsRowSetsItsFilterByDoubleClickOrEnter) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    TFormSummary& s = OpenSummary(f);
    const struct {
        const char* what;
        std::size_t list;
        int row;
        bool enter;
        const char* panel;
        std::size_t rows;
    } cases[] = {
        {"kind", 0, 1, false, "Фильтр: !", 2},
        {"launch", 1, 0, true, "Фильтр:  KDR", 7},
        {"thread", 2, 0, false, "Фильтр:  KDR 0A1C", 3},
        {"hour", 3, 0, true, "Фильтр:  время 08:00:00–08:59:59", 7},
    };
    for (const auto& c : cases) {
        w.miFilter0->trigger();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        Activate(s, c.list, c.row, c.enter);
        EXPECT_EQ(f.Panel(2), Ru(c.panel)) << c.what;
        EXPECT_EQ(f.Grid().RecordRows(), c.rows) << c.what;
        EXPECT_EQ(s.lblRows->text(), Ru("Строк: ") + QString::number(c.rows)) << c.what;
    }

    // A find pattern with a group lists its values; one of them filters by the value.
    w.miFilter0->trigger();
    w.View->FindText = R"(0x(\d))";
    w.View->FindRegex = true;
    w.miFilter0->trigger(); // any rebuild counts again
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(s.tabLists->isTabVisible(4));
    EXPECT_EQ(s.tabLists->tabText(4), Ru("Значения"));
    EXPECT_EQ(Rows(s, 4), QStringList({"1|1"}));
    Activate(s, 4, 0, false);
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  значение \"1\""));
    EXPECT_EQ(f.Grid().RecordRows(), 1u);
    EXPECT_TRUE(w.miFilter0->isEnabled());
    w.miFilter0->trigger();
    EXPECT_EQ(f.Panel(2), Ru("Фильтр: выкл."));
    EXPECT_EQ(f.Grid().RecordRows(), 7u);
}

TEST(SummaryWindow, TheDialogsSecondTextAndThePopupCommandHideRowsUntilTheFilterIsCleared) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    TFormFilter& d = *f.Filter;
    EXPECT_EQ(d.lblTextOut->text(), Ru("Кроме строк с текстом:"));
    EXPECT_EQ(d.cbTextOutRegex->text(), Ru("Р&егулярное выражение"));
    EXPECT_GE(d.edTextOut->y(), d.edTimeTo->geometry().bottom());
    EXPECT_GE(d.butSet->y(), d.lblTextOutError->geometry().bottom());

    // A pattern that does not compile keeps the dialog open.
    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        d->edTextOut->setText("(violation");
        d->cbTextOutRegex->setChecked(true);
        d->butSet->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->lblTextOutError->text().isEmpty());
        d->edTextOut->setText("VIOLATION|" + Ru("ошибка"));
        d->butSet->click();
    });
    w.miFilterClick();
    EXPECT_EQ(f.Grid().RecordRows(), 5u);
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  кроме /VIOLATION|ошибка/"));
    EXPECT_TRUE(w.miFilter->isChecked());

    // Saved with the filter, and cleared with it.
    w.miFilterSave->trigger();
    const std::string ini = f.Dir.Read("OrvLog.ini");
    EXPECT_NE(ini.find("TextOut=VIOLATION|" + Cp("ошибка") + "\r\nTextOutRegex=1\r\n"),
              std::string::npos)
        << ini;
    w.miFilter0->trigger();
    EXPECT_EQ(f.Grid().RecordRows(), 7u);
    EXPECT_EQ(w.Filter.FilterTextOut(), "");
    EXPECT_EQ(f.Panel(2), Ru("Фильтр: выкл."));

    // The popup's command: from the keyboard, the current row's message; over a cell, its text.
    f.Grid().SelectRow(3);
    w.pmHideText->trigger();
    EXPECT_EQ(w.Filter.FilterTextOut(), "access violation at 0x1");
    EXPECT_FALSE(w.Filter.FilterTextOutRegex());
    EXPECT_EQ(f.Grid().RecordRows(), 6u);
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  кроме \"access violation at 0x1\""));
    w.miFilter0->trigger();
    f.Grid().SelectRow(2);
    const QRect thread = w.SGLog->CellRect(4, 2);
    emit w.SGLog->customContextMenuRequested(thread.center());
    QApplication::processEvents();
    w.pmFilter->close();
    w.pmHideText->trigger();
    EXPECT_EQ(w.Filter.FilterTextOut(), "0A1C");
}
