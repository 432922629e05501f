// The main window and its dialogs on a real X server under a window manager, where windows have
// frames and the window manager places them: what offscreen runs cannot show. Run by
// tests/desktop/run.sh, which starts Xvfb and openbox.

#include "IniFile.h"
#include "UiFixture.h"

#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> Lines() {
    return {".27.03.2004 08:00:00 0001 001KDR Lumivarex started",
            "!27.03.2004 08:00:02 0A1C access violation at 0x1",
            " 27.03.2004 08:00:04 0A1C information"};
}

QMargins Frame(const QWidget& w) {
    const QRect outer = w.frameGeometry(), inner = w.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// Waits, up to a few seconds on a busy machine, until the window manager has done what `done`
// checks.
template <typename F> bool Eventually(F done) {
    return QTest::qWaitFor(done, 5000);
}

// Lets the window manager frame and place the window, and the window settle on it.
void Settle(const QWidget& w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame(w).isNull(); }, 10000))
        << "no frame: is a window manager running?";
    QTest::qWait(TFormOrvLog::FrameSettleMs + 200);
}

QRect StoredBounds(const TTempDir& dir) {
    TIniFile ini;
    EXPECT_TRUE(ini.LoadFromFile(dir.File("OrvLog.ini")));
    return QRect(
        ini.ReadInteger("MainWindow", "Left", -1), ini.ReadInteger("MainWindow", "Top", -1),
        ini.ReadInteger("MainWindow", "Width", -1), ini.ReadInteger("MainWindow", "Height", -1));
}

// Starts the window as the program does on a small log in `dir`, with the settings file
// there, and closes it.
struct TRun {
    explicit TRun(TTempDir& dir) {
        const std::string log = dir.Write("Saturday.log", LogBytes(Lines()));
        Window = std::make_unique<TFormOrvLog>(dir.File("OrvLog.ini"), log);
        Window->ShowAsSaved();
    }
    ~TRun() {
        if (Window->isVisible())
            Window->close();
    }
    std::unique_ptr<TFormOrvLog> Window;
};

} // namespace

TEST(Desktop, StoredBoundsRoundTripThroughStartsAndCloses) {
    TTempDir dir;
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n[MainWindow]\r\nLeft=100\r\nTop=120\r\n"
                            "Width=700\r\nHeight=300\r\n");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        TRun run(dir);
        Settle(*run.Window);
        EXPECT_TRUE(Eventually([&] {
            return run.Window->frameGeometry() == QRect(100, 120, 700, 300);
        })) << "start "
            << cycle;
        ASSERT_TRUE(run.Window->close());
        EXPECT_EQ(StoredBounds(dir), QRect(100, 120, 700, 300)) << "close " << cycle;
    }
}

TEST(Desktop, FirstStartIsCentredAtTheDesignedSize) {
    TTempDir dir;
    TRun run(dir);
    TFormOrvLog& w = *run.Window;
    Settle(w);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(Eventually(
        [&] { return (w.frameGeometry().center() - screen.center()).manhattanLength() <= 2; }));
    const QMargins frame = Frame(w);
    EXPECT_EQ(w.geometry().width(), TFormOrvLog::DesignClientWidth) << "the designed client";
    w.miAutoSaveIni->setChecked(true);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(StoredBounds(dir), w.frameGeometry()) << "the outer bounds, frame included";
    EXPECT_EQ(StoredBounds(dir).width(),
              TFormOrvLog::DesignClientWidth + frame.left() + frame.right());
}

TEST(Desktop, MinimumOuterSizeIs400By106) {
    TTempDir dir;
    TRun run(dir);
    TFormOrvLog& w = *run.Window;
    Settle(w);
    w.resize(1, 1);
    EXPECT_TRUE(Eventually([&] { return w.frameGeometry().size() == QSize(400, 106); }))
        << w.frameGeometry().width() << "x" << w.frameGeometry().height();
}

TEST(Desktop, MaximisedStartRestoresToTheStoredBoundsAndMinimisedCloseSavesThem) {
    TTempDir dir;
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n[MainWindow]\r\nLeft=100\r\nTop=120\r\n"
                            "Width=700\r\nHeight=300\r\nWindowState=2\r\n");
    {
        TRun run(dir);
        TFormOrvLog& w = *run.Window;
        Settle(w);
        EXPECT_TRUE(w.isMaximized());
        w.showNormal();
        ASSERT_TRUE(Eventually([&] { return w.frameGeometry().size() == QSize(700, 300); }))
            << "restored to " << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(100, 120));

        w.move(300, 310);
        w.resize(QSize(644, 284) - (w.frameGeometry().size() - w.size()));
        ASSERT_TRUE(Eventually([&] { return w.frameGeometry() == QRect(300, 310, 644, 284); }));
        w.showMinimized();
        ASSERT_TRUE(Eventually([&] { return w.isMinimized(); }));
        ASSERT_TRUE(w.close());
    }
    EXPECT_EQ(StoredBounds(dir), QRect(300, 310, 644, 284)) << "the bounds when restored";
}

TEST(Desktop, DialogReopensWhereItWasClosed) {
    TUiFixture f(Lines());
    TFormOrvLog& w = *f.Window;
    Settle(w);
    QPoint first, moved, reopened;
    WhenModal([&](QWidget* dialog) {
        [[maybe_unused]] const bool framed = Eventually([&] { return !Frame(*dialog).isNull(); });
        first = dialog->geometry().center();
        dialog->windowHandle()->setFramePosition(QPoint(40, 50)); // as a drag by its title
        [[maybe_unused]] const bool done =
            Eventually([&] { return dialog->frameGeometry().topLeft() == QPoint(40, 50); });
        moved = dialog->frameGeometry().topLeft();
        static_cast<QDialog*>(dialog)->reject();
    });
    w.miFindClick();
    // Qt centres the dialog's client area over the window's, give or take a title bar.
    EXPECT_LE((first - w.geometry().center()).manhattanLength(), 24) << "first: over the window";
    EXPECT_EQ(moved, QPoint(40, 50));
    WhenModal([&](QWidget* dialog) {
        [[maybe_unused]] const bool framed = Eventually([&] { return !Frame(*dialog).isNull(); });
        QTest::qWait(300); // where Qt would centre it again, if it did
        reopened = dialog->frameGeometry().topLeft();
        static_cast<QDialog*>(dialog)->reject();
    });
    w.miFindClick();
    EXPECT_EQ(reopened, QPoint(40, 50));
}

TEST(Desktop, DialogsAskForAFixedFrameWithOnlyTheCloseBox) {
    // What the window manager is told (X properties) and what it then allows: no resizing and no
    // maximising. Openbox keeps a dialog's minimise box and icon whatever a program asks.
    TUiFixture f(Lines());
    TFormOrvLog& w = *f.Window;
    Settle(w);
    for (QDialog* dialog :
         {static_cast<QDialog*>(f.About.get()), static_cast<QDialog*>(f.Find.get()),
          static_cast<QDialog*>(f.Filter.get())}) {
        std::string properties;
        WhenModal([&](QWidget* shown) {
            QTest::qWait(300);
            QProcess xprop;
            xprop.start("xprop", {"-id", QString::number(shown->winId()), "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "WM_NORMAL_HINTS"});
            xprop.waitForFinished(5000);
            properties = xprop.readAllStandardOutput().toStdString();
            static_cast<QDialog*>(shown)->reject();
        });
        dialog->exec();
        SCOPED_TRACE(dialog->windowTitle().toStdString() + "\n" + properties);
        const std::size_t motif = properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ");
        ASSERT_NE(motif, std::string::npos);
        unsigned flags = 0, functions = 0, decorations = 0;
        ASSERT_EQ(std::sscanf(properties.c_str() + motif + 35, "0x%x, 0x%x, 0x%x", &flags,
                              &functions, &decorations),
                  3);
        EXPECT_EQ(functions & (0x1 | 0x8 | 0x10), 0u) << "no minimise or maximise function";
        EXPECT_EQ(decorations & (0x1 | 0x20 | 0x40), 0u) << "no minimise or maximise box";
        EXPECT_EQ(properties.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos);
        EXPECT_EQ(properties.find("_NET_WM_ACTION_RESIZE"), std::string::npos);
        EXPECT_NE(properties.find("_NET_WM_ACTION_CLOSE"), std::string::npos);
    }
}
