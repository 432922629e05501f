// Patterns in the window: the switches of the two dialogs, a pattern that does not compile, a
// long filter cancelled, the settings key, the marked parts of cells, and the lines the engine
// gave up on.

#include "Appearance.h"
#include "LoadProgress.h"
#include "PatternErrorLabel.h"
#include "QtText.h"
#include "UiFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> PatternLines() {
    return {".27.03.2004 08:00:00 0001 001KDR Lumivarex started",
            "+27.03.2004 08:00:01 0A1C SMTP session from 192.168.10.4",
            "!27.03.2004 08:00:02 0A1C Relay denied for <spam@bad.example>",
            " 27.03.2004 08:00:04 0A1C information",
            "!27.03.2004 08:00:05 0B10 " + Cp("ОШИБКА доставки"),
            "@27.03.2004 08:00:06 0B10 letter"};
}

// Lines on which "(a+)+$" backtracks until the engine's limit: each takes a while.
std::vector<std::string> SlowLines(int count) {
    std::vector<std::string> lines = PatternLines();
    for (int i = 0; i < count; ++i)
        lines.push_back("!27.03.2004 09:00:00 0C00 " + std::string(4000, 'a') + "!");
    return lines;
}

// The accelerator letters of a dialog's buttons, boxes and labels, in lower case.
std::vector<QChar> Accelerators(const QWidget& dialog) {
    std::vector<QChar> letters;
    auto add = [&](const QString& text) {
        const qsizetype amp = text.indexOf('&');
        if (amp >= 0 && amp + 1 < text.size())
            letters.push_back(text[amp + 1].toLower());
        const qsizetype underline = text.indexOf("<u>");
        if (underline >= 0)
            letters.push_back(text[underline + 3].toLower());
    };
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        add(button->text());
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        add(label->text());
    return letters;
}

bool Unique(std::vector<QChar> letters) {
    std::sort(letters.begin(), letters.end());
    return std::adjacent_find(letters.begin(), letters.end()) == letters.end();
}

// The texts of the next message box, which is then closed.
QString NextMessageBox() {
    QString text;
    WhenModal([&text](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    for (int i = 0; i < 100 && text.isEmpty(); ++i)
        QTest::qWait(20);
    return text;
}

} // namespace

TEST(PatternDialogs, FilterSwitch_StandsUnderTheEditAndSetsAPattern) {
    TUiFixture f(PatternLines());
    TFormOrvLog& w = *f.Window;
    TFormFilter& d = *f.Filter;
    EXPECT_EQ(d.cbTextRegex->text(), Ru("&Регулярное выражение"));
    EXPECT_GE(d.cbTextRegex->y(), d.edText->geometry().bottom()) << "under the text edit";
    EXPECT_GE(d.butSet->y(), d.lblTextError->geometry().bottom()) << "the buttons below it all";
    EXPECT_FALSE(d.cbTextRegex->isChecked());
    EXPECT_TRUE(Unique(Accelerators(d))) << "its accelerator is free in the dialog";

    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        d->edText->setText("relay|^" + Ru("ошибка"));
        EXPECT_EQ(d->edText->nextInFocusChain(), d->cbTextRegex) << "next in tab order";
        EXPECT_EQ(d->cbTextRegex->nextInFocusChain(), d->edTimeFrom) << "then the time range";
        QTest::keyClick(d->cbTextRegex, Qt::Key_Space);
        d->grab().save("/tmp/orv_filter_dialog_regex.png");
        d->butSet->click();
    });
    w.miFilterClick();
    EXPECT_TRUE(w.Filter.FilterTextRegex());
    ASSERT_EQ(f.Grid().RowCount(), 3u);
    EXPECT_EQ(f.Grid().Cell(7, 1), "2");
    EXPECT_EQ(f.Grid().Cell(7, 2), "4");
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  /relay|^ошибка/"));

    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        EXPECT_TRUE(d->cbTextRegex->isChecked()) << "loaded from the filter";
        d->cbTextRegex->setChecked(false);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.miFilterClick();
    EXPECT_TRUE(w.Filter.FilterTextRegex()) << "Esc stores nothing";
}

TEST(PatternDialogs, BadPattern_KeepsTheDialogOpenWithTheReasonAndChangesNothing) {
    TUiFixture f(PatternLines());
    TFormOrvLog& w = *f.Window;
    w.Filter.SetFilterChars("!");
    w.ShowLog();
    QString told;
    bool stayedOpen = false;
    WhenModal([&](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        d->edChars->setText("@");
        d->edText->setText("(relay");
        d->cbTextRegex->setChecked(true);
        d->butSet->click();
        stayedOpen = d->isVisible();
        told = d->lblTextError->text() + " | " + d->lblTextError->toolTip();
        EXPECT_EQ(d->edText->cursorPosition(), 6) << "the cursor where the engine stopped";
        d->grab().save("/tmp/orv_filter_dialog_error.png");
        d->edText->setText("(relay)");
        EXPECT_TRUE(d->lblTextError->text().isEmpty()) << "a new text is judged anew";
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.miFilterClick();
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(told.contains(Ru("Позиция 7:"))) << told.toStdString();
    EXPECT_TRUE(told.contains("missing closing parenthesis")) << told.toStdString();
    EXPECT_EQ(w.Filter.FilterChars(), "!") << "nothing stored";
    EXPECT_FALSE(w.Filter.FilterTextRegex());
    EXPECT_EQ(w.Filter.FilterText(), "");
}

TEST(PatternDialogs, FindSwitch_IsRememberedAndABadPatternIsTold) {
    TUiFixture f(PatternLines());
    TFormOrvLog& w = *f.Window;
    TFormFind& d = *f.Find;
    EXPECT_EQ(d.cbFindRegex->text(), Ru("&Регулярное выражение"));
    EXPECT_GE(d.cbFindRegex->y(), d.edFind->geometry().bottom());
    EXPECT_GE(d.butFind->y(), d.lblFindError->geometry().bottom());
    EXPECT_TRUE(Unique(Accelerators(d))) << "its accelerator is free in the dialog";
    EXPECT_EQ(d.edFind->nextInFocusChain(), d.cbFindRegex);
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    bool stayedOpen = false;
    WhenModal([&](QWidget* dialog) {
        auto* d = static_cast<TFormFind*>(dialog);
        d->edFind->setText("[0-9");
        d->cbFindRegex->setChecked(true);
        d->butFind->click();
        stayedOpen = d->isVisible();
        EXPECT_FALSE(d->lblFindError->text().isEmpty());
        d->grab().save("/tmp/orv_find_dialog_regex.png");
        d->edFind->setText("^0b\\d+$");
        d->butFind->click();
    });
    w.miFindClick();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(f.Grid().Row(), 5u) << "the thread cell, on its own";
    EXPECT_TRUE(w.View->FindRegex);

    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFind*>(dialog);
        EXPECT_TRUE(d->cbFindRegex->isChecked()) << "remembered";
        d->cbFindRegex->setChecked(false);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.miFindClick();
    EXPECT_TRUE(w.View->FindRegex) << "a cancelled dialog keeps the switch as confirmed";
    WhenModal([](QWidget* dialog) {
        EXPECT_TRUE(static_cast<TFormFind*>(dialog)->cbFindRegex->isChecked());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    w.miFindClick();
}

TEST(PatternWindow, CancelledFilter_LeavesTheViewAsItWas) {
    // A pattern that takes a while on each of many lines, set from the dialog (stopped with the
    // cancel button) and kept while the popup's kind item is checked (stopped with Esc), once
    // the progress shows.
    for (const bool byMenu : {false, true}) {
        // Enough slow lines that the rebuild lasts well past the progress's delay on a fast, idle
        // machine too.
        TUiFixture f(SlowLines(6000));
        TFormOrvLog& w = *f.Window;
        w.resize(700, 300);
        QApplication::processEvents();
        if (byMenu) {
            w.Filter.SetFilterTextRegex(true);
            w.Filter.SetFilterText("(a+)+$");
            w.Filter.SetFilterChars("~"); // which the slow error lines do not pass
            w.ShowLog(); // the pattern shown first, by a rebuild that cannot be cancelled
        }
        QTest::keyClick(w.SGLog, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w.SGLog, Qt::Key_Down);
        const auto state = [&] {
            std::vector<QString> s;
            s.push_back(QString::number(f.Grid().RowCount()));
            s.push_back(QString::number(f.Grid().Row()));
            s.push_back(QString::number(f.Grid().TopRow()));
            for (QAction* a : {w.miFilter, w.pmFilter6, w.miFilterDate, w.miFilter0})
                s.push_back(a->text() + (a->isChecked() ? "+" : "-") +
                            (a->isEnabled() ? "e" : "d"));
            for (int panel = 0; panel < 4; ++panel)
                s.push_back(f.Panel(panel));
            s.push_back(QString::number(w.cbLogErrors->count()) + "/" +
                        QString::number(w.cbLogErrors->currentIndex()));
            s.push_back(ToQString(w.Filter.FilterDescription()));
            return s;
        };
        const auto before = state();
        TLoadProgress* progress = w.Progress.get();
        bool cancelShown = false;
        // Stopped as soon as the progress shows, however long the dialog took to go.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* button = progress->findChild<QPushButton*>();
            if (!progress->isVisible() || button == nullptr || !button->isVisible())
                return;
            poll.stop();
            cancelShown = true;
            if (byMenu)
                QTest::keyClick(w.SGLog, Qt::Key_Escape);
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        poll.start(20);
        if (byMenu) {
            w.pmFilter6->trigger(); // checks itself, then rebuilds
        } else {
            WhenModal([](QWidget* dialog) {
                auto* d = static_cast<TFormFilter*>(dialog);
                d->edText->setText("(a+)+$");
                d->cbTextRegex->setChecked(true);
                d->edChars->setText("!");
                d->butSet->click();
            });
            w.miFilterClick();
        }
        EXPECT_TRUE(w.View->Cancelled) << byMenu;
        EXPECT_TRUE(cancelShown) << byMenu;
        EXPECT_EQ(state(), before) << byMenu;
        EXPECT_FALSE(progress->Busy());
        QTest::qWait(100);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing told of a cancel";
    }
}

TEST(PatternWindow, SaveFilter_WritesTheSwitchOnlyWhileOn) {
    TUiFixture f(PatternLines());
    TFormOrvLog& w = *f.Window;
    w.Filter.SetFilterText("relay.*denied");
    w.miFilterSave->trigger();
    EXPECT_EQ(f.Dir.Read("OrvLog.ini").find("TextRegex"), std::string::npos);
    w.Filter.SetFilterTextRegex(true);
    w.miFilterSave->trigger();
    EXPECT_NE(f.Dir.Read("OrvLog.ini").find("Text=relay.*denied\r\nTextRegex=1\r\n"),
              std::string::npos);

    // Read at the next start: the rows are those of the pattern.
    TUiFixture next(PatternLines(), f.Dir.Read("OrvLog.ini"));
    EXPECT_TRUE(next.Window->Filter.FilterTextRegex());
    ASSERT_EQ(next.Grid().RowCount(), 2u);
    EXPECT_EQ(next.Grid().Cell(7, 1), "2");
}

TEST(PatternWindow, MatchesAreDrawnOnTheHighlightBackground) {
    TUiFixture f(PatternLines());
    TFormOrvLog& w = *f.Window;
    w.Filter.SetFilterTextRegex(true);
    w.Filter.SetFilterText("\\d+\\.\\d+\\.\\d+\\.\\d+|denied");
    w.ShowLog();
    ASSERT_EQ(f.Grid().RowCount(), 3u);
    f.Grid().SelectRow(2); // the other row is drawn unselected
    w.SGLog->SyncWithGrid();
    const QImage image = w.SGLog->viewport()->grab().toImage();
    image.save("/tmp/orv_grid_highlight.png");
    const QFontMetrics metrics(ProgramFont());
    auto pixelAt = [&](std::size_t row, const QString& message, int chars) {
        const QRect cell = w.SGLog->CellRect(5, row);
        // Just right of where the text up to `chars` ends, on the cell's top line: no glyph.
        const int x = cell.left() + 2 + metrics.horizontalAdvance(message.left(chars)) + 1;
        return image.pixelColor(x, cell.top());
    };
    const QString first = "SMTP session from 192.168.10.4";
    EXPECT_EQ(pixelAt(1, first, 18), QColor(255, 255, 0)) << "inside the address";
    EXPECT_EQ(pixelAt(1, first, 5), QColor(255, 255, 255)) << "outside it";
    const QString second = "Relay denied for <spam@bad.example>";
    EXPECT_EQ(pixelAt(2, second, 7), QColor(255, 255, 0)) << "a match in the selected row";
    EXPECT_EQ(pixelAt(2, second, 2), w.palette().color(QPalette::Active, QPalette::Highlight));

    // The part find found, in its own colour; none with highlighting off.
    w.Filter.Clear();
    w.ShowLog();
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    w.View->FindText = "session";
    w.miFindNextClick();
    ASSERT_EQ(f.Grid().Row(), 2u);
    const QImage found = w.SGLog->viewport()->grab().toImage();
    const QRect cell = w.SGLog->CellRect(5, 2);
    EXPECT_EQ(found.pixelColor(cell.left() + 2 + metrics.horizontalAdvance("SMTP s"), cell.top()),
              QColor(255, 160, 0));
    w.miHighLightFont->trigger();
    const QImage off = w.SGLog->viewport()->grab().toImage();
    EXPECT_NE(off.pixelColor(cell.left() + 2 + metrics.horizontalAdvance("SMTP s"), cell.top()),
              QColor(255, 160, 0));
}

TEST(PatternWindow, LinesTheEngineGaveUpOn_AreToldOnceAfterTheCommand) {
    TUiFixture f(SlowLines(3));
    TFormOrvLog& w = *f.Window;
    WhenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        d->edText->setText("(a+)+$");
        d->cbTextRegex->setChecked(true);
        d->butSet->click();
    });
    w.miFilterClick();
    EXPECT_EQ(w.View->UndecidedLines, 3u);
    const QString told = NextMessageBox();
    EXPECT_TRUE(told.contains(": 3.")) << told.toStdString();
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "told once";
    // The timer's reload visits only what was appended, and tells nothing.
    f.Dir.Append("Saturday.log", "!27.03.2004 09:00:00 0C00 " + std::string(4000, 'a') + "!\r\n");
    w.LogRefresh();
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PatternWindow, SlowPatternFromTheSettings_FirstRowsCanBeStoppedOrTheWindowClosed) {
    // The settings hold a pattern that takes a while on each of many lines: the rows built at
    // the first showing can be stopped once their progress shows, by Esc (the log is then shown
    // with the text switched off, and the filter panel says so) or by closing the window (the
    // program ends as a close ends it, the settings saved).
    const std::string ini =
        "[Ini]\r\nAutoSave=1\r\n[Filter]\r\nChars=!~\r\nText=(a+)+$\r\nTextRegex=1\r\n";
    for (const bool byClose : {false, true}) {
        TUiFixture f(SlowLines(6000), ini, false);
        TFormOrvLog& w = *f.Window;
        TLoadProgress* progress = w.Progress.get();
        bool cancelShown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // A box that tells of lines the engine gave up on comes only after rows built whole.
            if (QWidget* box = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the rows were built whole";
                box->close();
            }
            auto* button = progress->findChild<QPushButton*>();
            if (!progress->isVisible() || button == nullptr || !button->isVisible())
                return;
            poll.stop();
            cancelShown = true;
            if (byClose)
                w.close();
            else
                QTest::keyClick(w.SGLog, Qt::Key_Escape);
        });
        poll.start(20);
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(cancelShown) << byClose;
        EXPECT_FALSE(progress->Busy());
        if (byClose) {
            for (int i = 0; i < 500 && w.isVisible(); ++i)
                QTest::qWait(20);
            EXPECT_FALSE(w.isVisible()) << "the close is carried out";
            EXPECT_NE(f.Dir.Read("OrvLog.ini").find("FileName=Saturday.log\r\n"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(w.Filter.FilterText(), "");
        EXPECT_EQ(w.Filter.FilterChars(), "!~") << "only the text is switched off";
        // The errors and debug lines of the sample, and every slow line.
        ASSERT_EQ(f.Grid().RowCount(), 1u + 2 + 6000);
        EXPECT_EQ(f.Grid().Cell(7, 1), "2");
        EXPECT_EQ(f.Panel(2), Ru("Фильтр: !~ (текст снят: отмена)"));
        QTest::qWait(100);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing else is told";
        // A change of the filter ends the note.
        w.pmFilter6->trigger();
        EXPECT_EQ(f.Panel(2), Ru("Фильтр: ~"));
    }
}

TEST(PatternWindow, SlowPatternProgress_SaysWhatItDoesAndCountsWhatItVisited) {
    // The bar's percent moves too slowly on a big log; the count under it moves with every few
    // records (a filter) or rows (find) visited.
    for (const bool find : {false, true}) {
        TUiFixture f(SlowLines(6000));
        TFormOrvLog& w = *f.Window;
        QTest::keyClick(w.SGLog, Qt::Key_Home);
        TLoadProgress* progress = w.Progress.get();
        std::vector<QString> captions, counts;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const auto labels = progress->findChildren<QLabel*>();
            if (!progress->isVisible() || labels.size() < 2)
                return;
            captions.push_back(labels[0]->text());
            counts.push_back(labels[1]->isVisible() ? labels[1]->text() : QString());
            if (counts.size() == 3) {
                poll.stop();
                QTest::keyClick(w.SGLog, Qt::Key_Escape);
            }
        });
        poll.start(150);
        if (find) {
            WhenModal([](QWidget* dialog) {
                auto* d = static_cast<TFormFind*>(dialog);
                d->edFind->setText("(a+)+$");
                d->cbFindRegex->setChecked(true);
                d->butFind->click();
            });
            w.miFindClick();
        } else {
            WhenModal([](QWidget* dialog) {
                auto* d = static_cast<TFormFilter*>(dialog);
                d->edText->setText("(a+)+$");
                d->cbTextRegex->setChecked(true);
                d->butSet->click();
            });
            w.miFilterClick();
        }
        ASSERT_EQ(counts.size(), 3u) << find;
        const QString caption = find ? Ru("Поиск: /(a+)+$/") : Ru("Фильтр: /(a+)+$/");
        const QRegularExpression count(find ? Ru("^([0-9 ]+) из 6 005 строк$")
                                            : Ru("^([0-9 ]+) из 6 006 записей$"));
        std::vector<int> done;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(captions[i], caption);
            const auto match = count.match(counts[i]);
            ASSERT_TRUE(match.hasMatch()) << counts[i].toStdString();
            done.push_back(match.captured(1).remove(' ').toInt());
        }
        EXPECT_LT(done.front(), done.back()) << "the count moves";
        EXPECT_TRUE(w.View->Cancelled);
    }
}

TEST(PatternDialogs, BadPattern_ReasonInRussianWithTheEnginesWordsInTheTooltip) {
    TUiFixture f(PatternLines());
    TFormOrvLog& w = *f.Window;
    QString shown, tip;
    WhenModal([&](QWidget* dialog) {
        auto* d = static_cast<TFormFind*>(dialog);
        d->edFind->setText("[0-9");
        d->cbFindRegex->setChecked(true);
        d->butFind->click();
        shown = d->lblFindError->text();
        tip = d->lblFindError->toolTip();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.miFindClick();
    EXPECT_EQ(tip, Ru("Позиция 5: нет скобки ], закрывающей класс символов (missing terminating ] "
                      "for character class)"));
    EXPECT_TRUE(shown.startsWith(Ru("Позиция 5: нет скобки ]"))) << shown.toStdString();
}

TEST(PatternDialogs, PatternLongerThanAnEditsDefault_PassesThroughTheDialogsWhole) {
    // A pattern of some 100,000 characters from the settings file: confirmed in the filter
    // dialog as it is, and typed into the find dialog, it is kept whole, and both matching rows
    // are shown or found, not those of its first 32,767 characters.
    std::string pattern = "relay|#"; // "#" and nothing: no line holds it
    while (pattern.size() < 99990)
        pattern += "x{0}";
    pattern += "|letter";
    TUiFixture f(PatternLines(), "[Filter]\r\nText=" + pattern + "\r\nTextRegex=1\r\n");
    TFormOrvLog& w = *f.Window;
    ASSERT_EQ(w.Filter.FilterText(), pattern) << "read whole from the settings";
    ASSERT_EQ(f.Grid().RowCount(), 3u);
    WhenModal([](QWidget* dialog) {
        QTest::keyClick(static_cast<TFormFilter*>(dialog)->edText, Qt::Key_Return);
    });
    w.miFilterClick();
    EXPECT_EQ(w.Filter.FilterText(), pattern);
    ASSERT_EQ(f.Grid().RowCount(), 3u);
    EXPECT_EQ(f.Grid().Cell(7, 2), "5");

    w.miFilter0Click();
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    for (const int row : {3, 6}) {
        WhenModal([&pattern](QWidget* dialog) {
            auto* d = static_cast<TFormFind*>(dialog);
            d->edFind->setText(ToQString(pattern));
            d->cbFindRegex->setChecked(true);
            QTest::keyClick(d->edFind, Qt::Key_Return);
        });
        w.miFindClick();
        EXPECT_EQ(w.View->FindText, pattern);
        EXPECT_EQ(f.Grid().Row(), static_cast<std::size_t>(row));
    }
}
