/*
 * Drives the filter, find and about dialogs with real key presses and clicks, on a main window
 * that shows four log lines. For a modal dialog the test first hands WhenModal a callback and then
 * makes the call that opens the dialog; that call returns after the callback has closed it. What
 * the dialog stored is then read from the window's Filter and View->FindText, and its effect from
 * the grid, where row 0 is no log line and the first line is row 1.
 */
#include "QtText.h"
#include "UiFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The row counts and positions below rest on this mix: four different kind characters, two lines
// for each of two threads, three lines on the 27th and one on the 28th, and "letter" in the third
// line alone.
std::vector<std::string> KindLines() {
    return {"+27.03.2004 08:00:01 0A1C connected", "!27.03.2004 08:00:02 0A1C failed",
            "@27.03.2004 08:00:03 0B10 letter", " 28.03.2004 08:00:04 0B10 information"};
}

// Expectations are compared by position, so this order is part of them: with "+-x+" the third and
// fourth values are true, and "x" checks no box.
std::vector<bool> Boxes(const TFormFilter& d) {
    return {d.cbDebug->isChecked(),      d.cbInfo->isChecked(),    d.cbConnect->isChecked(),
            d.cbDisconnect->isChecked(), d.cbReceive->isChecked(), d.cbSend->isChecked(),
            d.cbMessage->isChecked(),    d.cbError->isChecked()};
}

} // namespace

TEST(FilterDialog, Activation_LoadsBoxesAndEditsFromTheFilter) {
    TUiFixture f(KindLines());
    TFormFilter& d = *f.Filter;
    f.Window->Filter.SetFilterChars("+-x+");
    f.Window->Filter.SetFilterText(Cp("текст"));
    d.show();
    EXPECT_EQ(Boxes(d), (std::vector<bool>{false, false, true, true, false, false, false, false}));
    EXPECT_EQ(d.edChars->text(), "+-x+")
        << "exactly the stored chars, repeats and strangers included";
    EXPECT_EQ(d.edText->text(), Ru("текст"));
    d.grab().save("/tmp/orv_filter_dialog.png");
    // Closes the dialog so that the next show activates it again and reloads it from the changed
    // filter.
    d.done(2);

    f.Window->Filter.SetFilterChars(" !");
    d.show();
    EXPECT_TRUE(d.cbInfo->isChecked());
    d.edChars->setText("  ! ");
    d.cbInfo->click();
    EXPECT_EQ(d.edChars->text(), "!") << "unchecking removes every space";
    // Setting the edit's text does not check the connect box, so the first click below checks it
    // and adds a "+" to the one already there, and the second unchecks it and removes both.
    d.edChars->setText("!+");
    d.cbConnect->click();
    EXPECT_EQ(d.edChars->text(), "!++") << "checking appends a second copy";
    d.cbConnect->click();
    EXPECT_EQ(d.edChars->text(), "!") << "unchecking removes both";
    d.done(2);
}

TEST(FilterDialog, Buttons_StoreClearOrCancel) {
    TUiFixture f(KindLines());
    TFormOrvLog& w = *f.Window;
    w.Filter.SetFilterDate("27.03.2004");
    w.Filter.SetFilterThread("0A1C");

    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        QTest::keyClicks(d->edChars, "@");
        EXPECT_FALSE(d->cbMessage->isChecked()) << "typing does not check boxes";
        d->edText->setText("lett");
        QTest::keyClick(d->edText, Qt::Key_Return); // the default button
    });
    w.miFilterClick();
    EXPECT_EQ(w.Filter.FilterChars(), "@");
    EXPECT_EQ(w.Filter.FilterText(), "lett");
    EXPECT_EQ(w.Filter.FilterDate(), "27.03.2004") << "date, launch and thread untouched";
    // The third line has the "@" and "lett", but its thread is 0B10 and the filter still asks for
    // 0A1C. The grid keeps two rows even when no line passes, the same count as for a single line.
    EXPECT_EQ(f.Grid().RowCount(), 2u) << "rebuilt: nothing passes date, thread and text together";

    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        EXPECT_TRUE(d->cbMessage->isChecked()) << "the stored chars check the box now";
        d->edText->setText("edited");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.miFilterClick();
    EXPECT_EQ(w.Filter.FilterText(), "lett") << "Esc stores nothing";

    WhenModal([](QWidget* dialog) { static_cast<TFormFilter*>(dialog)->butClear->click(); });
    w.miFilterClick();
    EXPECT_EQ(w.Filter.FilterDescription(), Cp("выкл.")) << "clear empties every value";
    EXPECT_EQ(f.Grid().RowCount(), 5u);

    // Unlike Clear, storing two emptied edits leaves the date in force: of the four lines only the
    // one of the 28th passes, which with row 0 makes two rows.
    w.Filter.SetFilterDate("28.03.2004");
    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        d->edChars->clear();
        d->edText->clear();
        d->butSet->click();
    });
    w.miFilterClick();
    EXPECT_EQ(w.Filter.FilterDate(), "28.03.2004");
    EXPECT_EQ(f.Grid().RowCount(), 2u);
}

TEST(FindDialog, FindsFromTheRowAfterTheCurrentOne) {
    TUiFixture f(KindLines());
    TFormOrvLog& w = *f.Window;
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    w.View->FindText = "old";
    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFind*>(dialog);
        EXPECT_EQ(d->edFind->selectedText(), "old") << "the previous text, selected";
        d->grab().save("/tmp/orv_find_dialog.png");
        QTest::keyClicks(d->edFind, "LETTER"); // replaces the selection
        QTest::keyClick(d->edFind, Qt::Key_Return);
    });
    w.miFindClick();
    EXPECT_EQ(w.View->FindText, "LETTER");
    // The search ignores case and starts below row 1, where Home put the cursor, so "LETTER" finds
    // "letter" in the third line.
    EXPECT_EQ(f.Grid().Row(), 3u);
    EXPECT_TRUE(w.miFindNext->isEnabled());

    WhenModal([](QWidget* dialog) {
        QTest::keyClicks(static_cast<TFormFind*>(dialog)->edFind, "zzz");
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    w.miFindClick();
    EXPECT_EQ(w.View->FindText, "LETTER") << "cancel keeps the text";

    // The earlier match left the cursor on row 3; back on row 1, the check below shows that an
    // empty text does not move it.
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFind*>(dialog);
        d->edFind->clear();
        d->butFind->click();
    });
    w.miFindClick();
    EXPECT_EQ(w.View->FindText, "");
    EXPECT_EQ(f.Grid().Row(), 1u) << "an empty text finds nothing";
}

// Makes the modal dialog the active window, where the keys go, as the user's Ctrl+F does; false
// when it never became so.
bool ActivateDialog(QWidget* dialog) {
    dialog->activateWindow();
    // Activation may arrive later through the event loop, so it is waited for, up to two seconds,
    // instead of being checked at once.
    return QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000);
}

TEST(FindDialog, OpensWithTheFocusInTheEditAndItsTextSelectedEveryTime) {
    TUiFixture f(KindLines());
    TFormOrvLog& w = *f.Window;
    w.View->FindText = "0A1C";
    // Left from the check box, by Enter or by Esc, the dialog opens again in its edit: what is
    // typed replaces the text, and the switch stays as it was.
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Escape}) {
        // Tab goes from the edit to the check box and Space flips it. The Enter round comes first
        // and stores the switch as on; the Esc round then opens with it on, flips it off and must
        // leave the stored value on. In the other order, the expectation of true would not hold
        // after Esc.
        WhenModal([leave](QWidget* dialog) {
            auto* d = static_cast<TFormFind*>(dialog);
            if (ActivateDialog(dialog) && QApplication::focusWidget() == d->edFind) {
                QTest::keyClick(d->edFind, Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), d->cbFindRegex);
                QTest::keyClick(d->cbFindRegex, Qt::Key_Space);
                QTest::keyClick(d->cbFindRegex, leave);
            } else {
                ADD_FAILURE() << "the first opening: the focus is not in the edit";
            }
            // If the key did not close the dialog, it is closed here, since otherwise miFindClick
            // would not return and the test would hang.
            if (d->isVisible())
                d->done(2);
        });
        w.miFindClick();
        EXPECT_EQ(f.Find->Regex, true) << "Enter took the switch, Esc kept it";

        WhenModal([](QWidget* dialog) {
            auto* d = static_cast<TFormFind*>(dialog);
            EXPECT_TRUE(ActivateDialog(dialog));
            EXPECT_EQ(QApplication::focusWidget(), d->edFind);
            EXPECT_EQ(d->edFind->selectedText(), "0A1C");
            if (QWidget* focus = QApplication::focusWidget())
                QTest::keyClicks(focus, "0B10");
            EXPECT_EQ(d->edFind->text(), "0B10") << "typed into the edit";
            EXPECT_TRUE(d->cbFindRegex->isChecked()) << "the switch untouched";
            // Leaves without storing, so the typed "0B10" is dropped and the next round starts
            // from "0A1C" again.
            d->done(2);
        });
        w.miFindClick();
        EXPECT_EQ(w.View->FindText, "0A1C") << leave;
    }
}

TEST(AboutDialog, ShowsTheVersionOnceAndClosesWithItsCodes) {
    TUiFixture f(KindLines());
    TFormAbout& d = *f.About;
    EXPECT_EQ(d.lblVersion->text(), Ru("Версия 0.05"));
    EXPECT_GE(d.lblVersion->width(), d.lblVersion->sizeHint().width()) << "the whole text shows";
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    // Esc gives 1 here, the same as Enter, where a plain QDialog would reject with 0; closing the
    // window is told apart by its 2.
    const struct {
        Qt::Key key;
        int result;
    } keys[] = {{Qt::Key_Return, 1}, {Qt::Key_Escape, 1}};
    for (const auto& k : keys) {
        WhenModal([&](QWidget* dialog) {
            dialog->grab().save("/tmp/orv_about_dialog.png");
            QTest::keyClick(dialog, k.key);
        });
        EXPECT_EQ(d.exec(), k.result);
    }
    WhenModal([](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(d.exec(), 2) << "the close box";
    // The dialog has been run three times by now, so a version added to the label at each showing
    // would appear here repeated.
    EXPECT_EQ(d.lblVersion->text(), Ru("Версия 0.05")) << "never twice";
    EXPECT_EQ(TFormAbout::MailLink(),
              "mailto:orvlog@example.org?Subject=Orv%20Log%20Viewer%20v0.05");
}
