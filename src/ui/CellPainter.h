#pragma once
// How a cell of the log grid is drawn: the row's colours, the band of a marked row, the text in
// the program's face, and the parts the filter's pattern or find marked on their own background.

#include "RowColours.h"

#include <QPalette>
#include <QRect>
#include <cstddef>

class QPainter;
class TLogView;

// Paints cell (col, row) of `view`'s grid into `rect`, the desktop's colours taken from `palette`.
void PaintLogCell(QPainter& painter, const TLogView& view, const QPalette& palette, int col,
                  std::size_t row, const QRect& rect, TCellState state);
