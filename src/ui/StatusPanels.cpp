/*
 * Paints the text cells from Texts and the fixed Edges; a changed text schedules a repaint, an
 * equal one does not.
 */
#include "StatusPanels.h"

#include <QPainter>

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    Texts = {"=", QString::fromUtf8("Текущий журнал: Lumivarex.log"),
             QString::fromUtf8("Фильтр: выкл."), QString::fromUtf8("Сегодня: 27.03.02")};
}

// `panel` must be 0 to 3, as it indexes Texts directly.
void TStatusPanels::SetPanelText(int panel, const QString& text) {
    if (Texts[static_cast<std::size_t>(panel)] == text)
        return;
    Texts[static_cast<std::size_t>(panel)] = text;
    update();
}

void TStatusPanels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        const int left = Edges[i];
        // Panel 1 spans 11 to 191. In a bar narrower than 391 the last panel's width is held at 0
        // below.
        const int right = i + 1 < Texts.size() ? Edges[i + 1] : width();
        const QRect panel(left, 0, std::max(0, right - left), height());
        painter.setPen(palette().mid().color());
        painter.drawRect(panel.adjusted(0, 1, -1, -1));
        painter.setPen(palette().windowText().color());
        const Qt::Alignment align =
            (i + 1 == Texts.size() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(panel.adjusted(3, 0, -3, 0), align, Texts[i]);
    }
}
