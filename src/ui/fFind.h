#pragma once
// The find dialog: the text to search for. Closes with 6 (find next) or 2 (cancel, Esc, close
// box).

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormFind : public QDialog {
    Q_OBJECT
public:
    TFormFind(std::string& findText, QWidget* parent);

    QLabel* Label6;
    QLineEdit* edFind;
    QPushButton *butFind, *butCancel;

    void FormActivate();
    void butFindClick();

protected:
    void showEvent(QShowEvent*) override;
    void reject() override;

private:
    std::string& FindText;
};
