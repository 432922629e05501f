#pragma once
// The find dialog: the text to search for, plain or a pattern. Closes with 6 (find next) or 2
// (cancel, Esc, close box); a pattern that does not compile keeps it open with the reason under
// the edit.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPatternErrorLabel;

class TFormFind : public QDialog {
    Q_OBJECT
public:
    TFormFind(std::string& findText, QWidget* parent);

    QLabel* Label6;
    QLineEdit* edFind;
    QPushButton *butFind, *butCancel;
    QCheckBox* cbFindRegex;
    TPatternErrorLabel* lblFindError;
    // The switch as last confirmed: the dialog remembers it while the program runs.
    bool Regex = false;

    void FormActivate();
    void butFindClick();

protected:
    void showEvent(QShowEvent*) override;
    void reject() override;

private:
    std::string& FindText;
};
