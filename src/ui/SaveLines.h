#pragma once
// The command that saves rows to a file: the save dialog, then the export with its progress,
// which can be cancelled, and the messages for what cannot be saved. A failed write reaches the
// application's error report.

#include "LineExport.h"
#include "SaveLinesDialog.h"

class QWidget;
class TLoadProgress;

class TSaveLines {
public:
    TSaveLines(QWidget& window, const TLog& log, const TLogGrid& grid, TLoadProgress& progress);

    void Run();

private:
    void Tell(const char* message);

    QWidget& Window;
    TSaveLinesDialog Dialog;
    TLineExport Export;
    const TLog& Log;
    TLoadProgress& Progress;
};
