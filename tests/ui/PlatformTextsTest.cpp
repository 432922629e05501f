// What the platform adds to the window: Qt's own texts in Russian when its translations are
// installed (and the window as before when they are not), menu accelerators that answer in the
// Latin keyboard layout too, and the tooltip of a message cut at the grid's edge.

#include "LayoutAccelerators.h"
#include "QtText.h"
#include "Translations.h"
#include "UiFixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHelpEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// The texts of the open dialog's buttons, read while it is up.
QStringList OpenDialogButtons(TFormOrvLog& w) {
    QStringList texts;
    // Armed before the command, because the texts are read inside the open dialog and
    // miOpenLogClick has to come back with them filled. Rejecting the dialog opens no file, so the
    // log shown stays as it was.
    WhenModal([&](QWidget* dialog) {
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            texts << button->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    w.miOpenLogClick();
    // Sorted so that the comparison doesn't depend on the order in which the platform lays out its
    // buttons; "&" sorts before letters, hence "&Open" ahead of "Cancel".
    texts.sort();
    return texts;
}

std::vector<std::string> TwoLines() {
    return {" 27.03.2004 08:00:00 0001 first", "!27.03.2004 08:00:01 0001 second"};
}

} // namespace

TEST(PlatformTexts, QtsOwnDialogsSpeakRussianWhenItsTranslationsAreInstalled) {
    {
        TTempDir empty;
        EXPECT_EQ(LoadPlatformTranslations(*qApp, QString::fromStdString(empty.Path.string())),
                  nullptr);
        TUiFixture f(TwoLines());
        // The header counts as row 0, so two records give three rows.
        EXPECT_EQ(f.Grid().RowCount(), 3u) << "the window works without them";
        EXPECT_EQ(OpenDialogButtons(*f.Window), (QStringList{"&Open", "Cancel"}));
    }
    QTranslator* russian = LoadPlatformTranslations(*qApp);
    ASSERT_NE(russian, nullptr) << "qt6-translations-l10n is installed by tools/setup.sh";
    {
        TUiFixture f(TwoLines());
        EXPECT_EQ(OpenDialogButtons(*f.Window), (QStringList{Ru("&Открыть"), Ru("Отмена")}));
    }
    // An installed translator serves the whole application, so leaving it would turn Qt's texts
    // Russian for later tests in the same process. The pointer is the caller's to delete.
    QCoreApplication::removeTranslator(russian);
    delete russian;
}

TEST(PlatformTexts, AltAndTheLatinKeyOfACyrillicAcceleratorOpenItsMenuAndRunItsItem) {
    TUiFixture f(TwoLines());
    TFormOrvLog& w = *f.Window;
    // Qt runs Alt shortcuts only in the active window, so the keys below would do nothing before
    // this.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Each key is the Latin one on the same physical key as the menu's Cyrillic accelerator: G
    // opens "&Правка" because П sits there.
    const struct {
        Qt::Key key;
        QMenu* menu;
    } menus[] = {
        {Qt::Key_A, w.mFile}, {Qt::Key_G, w.mEdit}, {Qt::Key_B, w.mFilter}, {Qt::Key_C, w.mHelp}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.menu->title().toStdString());
        QTest::keyClick(w.SGLog, m.key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m.menu->isVisible(); }, 2000));
        EXPECT_EQ(w.menuBar()->activeAction(), m.menu->menuAction());
        QTest::keyClick(m.menu, Qt::Key_Escape);
        // The first Esc closes the menu but leaves the menu bar in keyboard mode; this one leaves
        // that too, so the next Alt key starts afresh.
        QTest::keyClick(w.menuBar(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m.menu->isVisible(); }, 2000));
    }
    // "&Правка", then "&Выделить все", whose В sits on the D key.
    QTest::keyClick(w.SGLog, Qt::Key_G, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.mEdit->isVisible(); }, 2000));
    QTest::keyClick(w.mEdit, Qt::Key_D);
    EXPECT_FALSE(w.mEdit->isVisible());
    EXPECT_EQ(f.Grid().SelectionTop(), 1u);
    EXPECT_EQ(f.Grid().SelectionBottom(), 2u);
}

TEST(PlatformTexts, AKeyWhoseLatinLetterIsAnAcceleratorOfTheSameMenuKeepsIt) {
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu("&Menu");
    int cyrillic = 0, latin = 0;
    QObject::connect(menu->addAction(Ru("&Фильтр")), &QAction::triggered, [&] { ++cyrillic; });
    QAction* apply = menu->addAction("&Apply");
    QObject::connect(apply, &QAction::triggered, [&] { ++latin; });
    new TLayoutAccelerators(window, {});
    window.show();
    // First pass: &Apply is visible and A raises latin to 1. Second pass: it is hidden, though
    // still in the menu, and A raises cyrillic to 1. Totals of exactly 1 also show that neither
    // press ran both items.
    for (bool withLatin : {true, false}) {
        apply->setVisible(withLatin);
        menu->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
        QTest::keyClick(menu, Qt::Key_A);
        EXPECT_FALSE(menu->isVisible());
    }
    EXPECT_EQ(latin, 1) << "A runs &Apply while the menu has it";
    EXPECT_EQ(cyrillic, 1) << "and &Фильтр, whose Ф is on the A key, once it has not";
}

TEST(PlatformTexts, AMessageCutAtTheGridsEdgeShowsItsFirstCharactersAsATooltip) {
    std::string message;
    // Numbered words make each stretch of the text different, so only its true beginning matches.
    // All of it is ASCII, so the 2,000 bytes taken below are 2,000 characters.
    for (int i = 0; message.size() < 5000; ++i)
        message += "word" + std::to_string(i) + " ";
    TUiFixture f({" 27.03.2004 08:00:00 0001 short", "!27.03.2004 08:00:01 0001 " + message});
    TFormOrvLog& w = *f.Window;
    QWidget* viewport = w.SGLog->viewport();
    auto tipAt = [&](int col, std::size_t row) {
        // A tip left from the call before would pass for this call's answer, so it has to go
        // first.
        QToolTip::hideText();
        [[maybe_unused]] const bool hidden =
            QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000);
        const QPoint at = w.SGLog->CellRect(col, row).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        if (!QToolTip::isVisible())
            return QString();
        // The tip is read back through a document to drop its markup, and the zero-width spaces
        // are removed, as they would break the comparison with the message and add to its length.
        QTextDocument rich;
        rich.setHtml(QToolTip::text());
        return rich.toPlainText().remove(QChar(0x200B));
    };
    const QString tip = tipAt(5, 2);
    EXPECT_TRUE(tip.startsWith(ToQString(message.substr(0, 2000)))) << tip.left(80).toStdString();
    EXPECT_EQ(tip.size(), 2000 + 2) << "the first 2,000 characters and a mark of more";
    EXPECT_EQ(tipAt(5, 1), "") << "a message that fits";
    EXPECT_EQ(tipAt(1, 2), "") << "a date";
    QToolTip::hideText();
}
