#pragma once
// The line under a dialog's pattern edit that tells why the pattern does not compile: the
// engine's message and where, and the edit's cursor put there. Empty while there is nothing to
// tell.

#include <QLabel>

class QLineEdit;

class TPatternErrorLabel : public QLabel {
    Q_OBJECT
public:
    TPatternErrorLabel(QLineEdit* edit, QWidget* parent);

    // True when the edit's text compiles as a pattern; otherwise says why and keeps the focus in
    // the edit.
    bool Check();
    void Clear();

private:
    QLineEdit* Edit;
};
