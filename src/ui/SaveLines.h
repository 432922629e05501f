#pragma once
// The command that saves rows to a file: the save dialog (the log's folder, its name with
// "-выборка", log files first), then the export with its progress, which can be cancelled, and
// the messages for what cannot be saved. A failed write reaches the application's error report.

#include "LineExport.h"

class QFileDialog;
class QWidget;
class TLoadProgress;

class TSaveLines {
public:
    TSaveLines(QWidget& window, const TLog& log, const TLogGrid& grid, TLoadProgress& progress);

    void Run();

    QFileDialog* Dialog;

private:
    // Sets the dialog's folder, name and filter for the log open now.
    void OfferDefaults();
    void Tell(const char* message);

    QWidget& Window;
    TLineExport Export;
    const TLog& Log;
    TLoadProgress& Progress;
};
