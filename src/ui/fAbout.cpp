/*
 * Builds the about dialog at fixed pixel positions and turns a click on its address label into a
 * mail link for the desktop to open. The constructor creates the controls and then calls
 * FormCreate, which needs the version label to exist already. Mouse events on the address arrive
 * through the event filter, and the ways of closing end in done() with the result the caller sees.
 */
#include "fAbout.h"

#include "Appearance.h"
#include "ModalResult.h"
#include "MyUtils.h"
#include "QtText.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

QPixmap ApplicationIcon() {
    return QPixmap::fromImage(RenderApplicationIcon(32));
}

// The subject is joined with its blanks raw because the finished string is encoded in one go at
// the end. The click handler relies on that and parses the link as already encoded.
std::string TFormAbout::MailLink() {
    std::string link = "mailto:";
    link.append(ContactAddress).append("?Subject=Orv Log Viewer v").append(ORV_VERSION);
    return PercentEncode(link);
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(*this, Ru("О программе"), 248, 117, TDialogOrigin::Screen);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    imgAbout = new QLabel(this);
    imgAbout->setGeometry(8, 8, 32, 32);
    imgAbout->setAlignment(Qt::AlignCenter);
    imgAbout->setPixmap(ApplicationIcon());
    auto label = [this](const QString& text, int left, int top) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    Label1 = label("Orv Log Viewer", 50, 8);
    QFont title = font();
    title.setBold(true);
    title.setPointSize(9);
    Label1->setFont(title);
    // The helper sized the label for the dialog's ordinary font; without a second fit the wider
    // bold text would be cut.
    Label1->adjustSize();
    lblVersion = label(QString::fromUtf8("Версия "), 50, 24);
    Label2 = label(QString::fromUtf8("Журнал сервера Lumivarex"), 50, 41);
    Label3 = label("E-mail:", 50, 60);
    lblMailTo = label(QString::fromLatin1(ContactAddress), 85, 60);
    QFont link = font();
    link.setUnderline(true);
    link.setPointSize(9);
    lblMailTo->setFont(link);
    QPalette blue = lblMailTo->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblMailTo->setPalette(blue);
    lblMailTo->setCursor(Qt::PointingHandCursor);
    lblMailTo->adjustSize();
    // Where the platform's face is wider than the design's, the address moves right of its label.
    lblMailTo->move(std::max(85, Label3->geometry().right() + 4), 60);
    // A QLabel has no clicked signal, so the dialog watches the label's events itself.
    lblMailTo->installEventFilter(this);
    btnOK = new QPushButton(QString::fromUtf8("ОК"), this);
    btnOK->setGeometry(86, 85, 75, 23);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(ModalOk); });
    FormCreate();
}

// Appends to the caption the constructor set, so a second call would show the version twice.
void TFormAbout::FormCreate() {
    lblVersion->setText(lblVersion->text() + ORV_VERSION);
    lblVersion->adjustSize();
}

void TFormAbout::lblMailToClick() {
    // Whether a mail program takes the link is not reported.
    QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(MailLink())));
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    // The type is compared before the cast, which holds only for mouse events.
    if (watched == lblMailTo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        lblMailToClick();
    return QDialog::eventFilter(watched, event);
}

void TFormAbout::closeEvent(QCloseEvent* event) {
    // The close box gives 2; Esc is the cancel button, "ОК", and gives 1.
    event->accept();
    // QDialog's own closeEvent is not called: it would go through reject(), which here gives the
    // result of the OK button.
    done(ModalCancel);
}

void TFormAbout::reject() {
    done(ModalOk);
}
