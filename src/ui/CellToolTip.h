#pragma once
// The tooltip of a message cell that the grid's edge cuts: the message's first characters,
// wrapped, so that a line longer than the window can be read without copying it.

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <cstddef>

class TLogView;

// How much of the message the tooltip shows.
constexpr std::size_t ToolTipChars = 2000;

// The tooltip of cell (`col`, `row`) whose part in view is `visible`, drawn in `metrics`' face:
// empty unless it is a message cell whose text runs past what is in view.
QString MessageCellToolTip(const TLogView& view, int col, std::size_t row, const QRect& visible,
                           const QFontMetrics& metrics);
