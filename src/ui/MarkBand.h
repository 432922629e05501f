#pragma once
// The sign of a marked row: a band down the left edge of its kind cell, with the kind character
// moved to its right so that the band hides none of it. Amber with a black edge, so that it shows
// on every colour a row can take (white, red, grey) and on the selection's highlight.

#include <QColor>
#include <QRect>

class QPainter;

namespace MarkBand {
inline const QColor Fill(255, 176, 0);
inline const QColor Edge(0, 0, 0);
// The band's width in a row of `rowHeight` pixels: 4 at the default 14.
int Width(int rowHeight);
// Paints the band of `cell`, the kind cell of a marked row.
void Draw(QPainter& painter, const QRect& cell);
// Where the kind character of a marked row starts: a pixel clear of the band.
int TextLeft(const QRect& cell);
} // namespace MarkBand
