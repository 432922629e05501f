// The main window's windows that follow the grid: the line window and the summary. Each is made
// when first opened and kept, so that it keeps its place and size while the program runs.

#include "LoadProgress.h"
#include "QtText.h"
#include "Summary.h"
#include "fLine.h"
#include "fMain.h"
#include "fSummary.h"

#include <functional>

void TFormOrvLog::OpenLineWindow() {
    if (!FormLine)
        FormLine = new TFormLine(
            *View, [this] { return Closed || Progress->Busy(); }, this);
    FormLine->show();
    FormLine->raise();
    FormLine->activateWindow();
    FormLine->ShowCurrentRow();
}

void TFormOrvLog::miSummaryClick() {
    if (!FormSummary)
        FormSummary = new TFormSummary(
            *View, [this] { return Closed || Progress->Busy(); },
            [this](const std::function<void()>& count) {
                const TProgressSpan span(*Progress, Ru("Сводка"), true);
                count();
            },
            [this](const TSummaryFilter& entry) {
                RunRebuild([this, entry] { SetSummaryFilter(*View, entry); });
            },
            this);
    FormSummary->show();
    FormSummary->raise();
    FormSummary->activateWindow();
    FormSummary->Refresh();
}
