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
    const QString full = Ru("Позиция ") + QString::number(error->Offset + 1) + ": " +
                         QString::fromUtf8(error->Message.c_str());
    // The whole message stays at hand when the line is too narrow for it.
    setText(fontMetrics().elidedText(full, Qt::ElideRight, width()));
    setToolTip(full);
    Edit->setFocus();
    Edit->setCursorPosition(static_cast<int>(std::min<std::size_t>(error->Offset, pattern.size())));
    return false;
}
