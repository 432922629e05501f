#include "fFind.h"

#include "Appearance.h"
#include "ModalResult.h"
#include "PatternErrorLabel.h"
#include "QtText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

TFormFind::TFormFind(std::string& findText, QWidget* parent) : QDialog(parent), FindText(findText) {
    // The pattern switch and its error line stand under the edit; the buttons move down.
    constexpr int grown = 32;
    SetUpDialogFrame(*this, Ru("Найти"), 249, 72 + grown);
    // Its accelerator letter is tied to no control: it shows underlined and does nothing.
    Label6 = new QLabel(QString::fromUtf8("Найт<u>и</u>:"), this);
    Label6->setTextFormat(Qt::RichText);
    Label6->move(8, 8);
    Label6->adjustSize();
    edFind = new QLineEdit(this);
    edFind->setGeometry(48, 6, 193, 21);
    // As long as the text typed or pasted: an edit's default limit would cut it without a word.
    edFind->setMaxLength(std::numeric_limits<int>::max());
    cbFindRegex = new QCheckBox(Ru("&Регулярное выражение"), this);
    cbFindRegex->setGeometry(48, 31, 193, 17);
    lblFindError = new TPatternErrorLabel(edFind, this);
    lblFindError->setGeometry(8, 50, 233, 15);
    connect(cbFindRegex, &QCheckBox::toggled, lblFindError, &TPatternErrorLabel::Clear);
    butFind = new QPushButton(QString::fromUtf8("&Найти далее"), this);
    butFind->setGeometry(24, 40 + grown, 75, 25);
    butFind->setDefault(true);
    butCancel = new QPushButton(QString::fromUtf8("&Отмена"), this);
    butCancel->setGeometry(152, 40 + grown, 75, 25);
    connect(butFind, &QPushButton::clicked, this, [this] { butFindClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { reject(); });
    setTabOrder(edFind, cbFindRegex);
    setTabOrder(cbFindRegex, butFind);
    setTabOrder(butFind, butCancel);
    edFind->setFocus();
}

void TFormFind::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TFormFind::FormActivate() {
    edFind->setText(ToQString(FindText));
    edFind->selectAll();
    // A dialog shown again gives the focus back to the control that last had it: the check box,
    // once ticked, would take the text typed next.
    edFind->setFocus(Qt::OtherFocusReason);
    cbFindRegex->setChecked(Regex);
    lblFindError->Clear();
}

void TFormFind::butFindClick() {
    if (cbFindRegex->isChecked() && !lblFindError->Check())
        return;
    Regex = cbFindRegex->isChecked();
    FindText = FromQString(edFind->text());
    done(ModalYes);
}

void TFormFind::reject() {
    done(ModalCancel);
}
