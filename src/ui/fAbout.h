#pragma once
// The about dialog: name, version and the contact address, which opens a new mail message.
// Stays above all other windows; "ОК", Enter and Esc close it with 1, the close box with 2.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent);

    static constexpr const char* ContactAddress = "orvlog@example.org";
    // The mail link as it is handed to the mail program, percent-encoded.
    static std::string MailLink();

    QLabel *imgAbout, *Label1, *lblVersion, *Label2, *Label3, *lblMailTo;
    QPushButton* btnOK;

    void FormCreate();
    void lblMailToClick();

protected:
    void closeEvent(QCloseEvent*) override;
    void reject() override; // Esc: the OK button is the cancel button too
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The application icon: a log page with coloured lines, 32 x 32.
class QPixmap;
QPixmap ApplicationIcon();
