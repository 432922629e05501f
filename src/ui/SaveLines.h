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
    // The save dialog, made when first wanted: a file dialog watches folders and runs a thread
    // of its own, which a window that never saves does without.
    QFileDialog* Dialog();

private:
    // Sets the dialog's folder, name and filter for the log open now.
    void OfferDefaults();
    void Tell(const char* message);

    QFileDialog* SaveDialog = nullptr;
    QWidget& Window;
    TLineExport Export;
    const TLog& Log;
    TLoadProgress& Progress;
};
