#include "PatternErrorLabel.h"

#include "PatternSearch.h"
#include "QtText.h"

#include <QLineEdit>

TPatternErrorLabel::TPatternErrorLabel(QLineEdit* edit, QWidget* parent)
    : QLabel(parent), Edit(edit) {
    setTextFormat(Qt::PlainText);
    QPalette red = palette();
    red.setColor(QPalette::WindowText, Qt::red);
    setPalette(red);
    // A new text or mode is judged anew when it is confirmed.
    connect(edit, &QLineEdit::textChanged, this, [this] { Clear(); });
}

void TPatternErrorLabel::Clear() {
    clear();
    setToolTip({});
}

bool TPatternErrorLabel::Check() {
    const std::string pattern = FromQString(Edit->text());
    const auto error = TPatternSearch::Check(pattern);
    if (!error) {
        Clear();
        return true;
    }
    // The reason in the dialog's language where it is known; the engine's own words stay in the
    // tooltip, which also holds the whole message when the line is too narrow for it.
    const QString where = Ru("Позиция ") + QString::number(error->Offset + 1) + ": ";
    const QString engine = QString::fromUtf8(error->Message.c_str());
    const std::string russian = error->Russian();
    const QString shown = where + (russian.empty() ? engine : ToQString(russian));
    setText(fontMetrics().elidedText(shown, Qt::ElideRight, width()));
    setToolTip(russian.empty() ? shown : shown + " (" + engine + ")");
    Edit->setFocus();
    Edit->setCursorPosition(static_cast<int>(std::min<std::size_t>(error->Offset, pattern.size())));
    return false;
}
