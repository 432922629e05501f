#pragma once
// The filter dialog: which event kinds are shown, the text a shown message must contain and the
// text it must not, each plain or a pattern, and the time range. Closes with 6 (set), 7 (clear) or
// 2 (cancel, Esc, close box); a pattern that does not compile keeps it open with the reason under
// the edit.

#include "Filter.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPatternErrorLabel;

class TFormFilter : public QDialog {
    Q_OBJECT
public:
    TFormFilter(TFilter& filter, QWidget* parent);

    QGroupBox* grbLog;
    QCheckBox *cbDebug, *cbInfo, *cbConnect, *cbDisconnect, *cbReceive, *cbSend, *cbMessage,
        *cbError;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QLineEdit *edChars, *edText;
    QPushButton *butSet, *butClear, *butCancel;
    QCheckBox* cbTextRegex;
    TPatternErrorLabel* lblTextError;
    // "Кроме строк с текстом:": the text that hides the rows whose message holds it, with its
    // own pattern switch and error line.
    QLabel* lblTextOut;
    QLineEdit* edTextOut;
    QCheckBox* cbTextOutRegex;
    TPatternErrorLabel* lblTextOutError;
    // The time range's line: "Время с" and "по" with an edit each, and the message under them
    // when one does not parse.
    QLabel *lblTimeFrom, *lblTimeTo, *lblTimeError;
    QLineEdit *edTimeFrom, *edTimeTo;
    // The current row's time, whose date a bare time in the edits takes; set before showing.
    std::optional<TCivilSeconds> RowTime;

    void FormActivate();
    void cbCharsClick(QCheckBox* sender);
    void butSetClick();
    void butClearClick();

protected:
    void showEvent(QShowEvent*) override;
    void reject() override;

private:
    // The kinds' check boxes with their labels, and the time range's edits, in their places.
    void CreateKinds();
    void CreateTextOut();
    void CreateTimeRange();
    TFilter& Filter;
};
