#pragma once
// A main window with its three dialogs on a small log in a temporary folder, the settings file
// beside it, shown offscreen.

#include "Cp1251.h"
#include "CpText.h"
#include "TempDir.h"
#include "fAbout.h"
#include "fFilter.h"
#include "fFind.h"
#include "fMain.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

// `lines` become the log, each with CR LF.
// Seven lines of the kinds the window colours apart: a launch, an error with a violation, a line
// without a date, an error in Russian.
inline std::vector<std::string> SampleLogLines() {
    return {
        ".27.03.2004 08:00:00 0001 001KDR Lumivarex started",
        "+27.03.2004 08:00:01 0A1C connected",
        "!27.03.2004 08:00:02 0A1C access violation at 0x1",
        "----------- 08:00:03 ---- no date",
        " 27.03.2004 08:00:04 0A1C information",
        "!27.03.2004 08:00:05 0B10 " + Cp("Ошибка доставки"),
        "@27.03.2004 08:00:06 0B10 letter",
    };
}

inline std::string LogBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

struct TUiFixture {
    explicit TUiFixture(const std::vector<std::string>& lines, const std::string& ini = "",
                        bool show = true) {
        LogPath = Dir.Write("Saturday.log", LogBytes(lines));
        if (!ini.empty())
            Dir.Write("OrvLog.ini", ini);
        Window = std::make_unique<TFormOrvLog>(Dir.File("OrvLog.ini"), LogPath);
        About = std::make_unique<TFormAbout>(Window.get());
        Filter = std::make_unique<TFormFilter>(Window->Filter, Window.get());
        Find = std::make_unique<TFormFind>(Window->View->FindText, Window.get());
        Window->FormAbout = About.get();
        Window->FormFilter = Filter.get();
        Window->FormFind = Find.get();
        if (show) {
            Window->show();
            QApplication::processEvents();
        }
    }
    ~TUiFixture() {
        Find.reset();
        Filter.reset();
        About.reset();
        Window.reset();
    }

    TLogGrid& Grid() { return Window->View->Grid; }
    QString Panel(int i) { return Window->StatusBar->PanelText(i); }

    TTempDir Dir;
    std::string LogPath;
    std::unique_ptr<TFormOrvLog> Window;
    std::unique_ptr<TFormAbout> About;
    std::unique_ptr<TFormFilter> Filter;
    std::unique_ptr<TFormFind> Find;
};

// Runs `action` as soon as the next modal dialog is up, then lets it go on.
template <typename F> void WhenModal(F action) {
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            WhenModal(action);
            return;
        }
        action(modal);
    });
}
