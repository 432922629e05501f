/*
 * Sizes and paints the band of a marked row in proportion to the row's height.
 */
#include "MarkBand.h"

#include <QPainter>
#include <algorithm>

int MarkBand::Width(int rowHeight) {
    // Four fourteenths of the height, rounded: 20 gives 87 / 14, so 6.
    return std::max(4, (rowHeight * 4 + 7) / 14);
}

void MarkBand::Draw(QPainter& painter, const QRect& cell) {
    const int width = Width(cell.height());
    painter.fillRect(QRect(cell.left(), cell.top(), width, cell.height()), Edge);
    painter.fillRect(QRect(cell.left() + 1, cell.top(), width - 2, cell.height()), Fill);
}

int MarkBand::TextLeft(const QRect& cell) {
    return cell.left() + Width(cell.height()) + 1;
}
