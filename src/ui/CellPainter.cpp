#include "CellPainter.h"

#include "Appearance.h"
#include "Highlights.h"
#include "LogView.h"
#include "MarkBand.h"
#include "QtText.h"

#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

namespace {

QColor Resolve(const QPalette& palette, TColour colour) {
    switch (colour.System) {
    case TColour::TSystem::Highlight:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case TColour::TSystem::HighlightText:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case TColour::TSystem::ButtonFace:
        return palette.color(QPalette::Button);
    default:
        return QColor(colour.Red, colour.Green, colour.Blue);
    }
}

// The edges of the marked parts, with the text's own ends, in order and once each.
std::vector<std::size_t> Cuts(const std::vector<THighlight>& spans, std::size_t size) {
    std::vector<std::size_t> cuts{0, size};
    for (const THighlight& span : spans) {
        cuts.push_back(span.Start);
        cuts.push_back(span.Start + span.Length);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// The text is drawn a piece at a time from one edge of a marked part to the next: a marked piece
// on its own background, in its own colour, the others in `plain`. Each piece is measured and
// drawn once, and none past the cell's right edge.
void PaintMarkedText(QPainter& painter, const QPalette& palette, const QString& shown,
                     const std::vector<THighlight>& spans, std::size_t size, QPoint origin,
                     const QRect& rect, const QColor& plain, const QFontMetrics& metrics) {
    const std::vector<std::size_t> cuts = Cuts(spans, size);
    const QColor marked = Resolve(palette, Colours::HighlightedText);
    // The filter's parts come in order and apart; the find's part, one at most, last.
    const THighlight* found = spans.back().Found ? &spans.back() : nullptr;
    std::size_t next = 0; // the first filter part that does not end before the piece
    int x = origin.x();
    for (std::size_t i = 0; i + 1 < cuts.size() && x <= rect.right(); ++i) {
        const QString piece = shown.mid(static_cast<qsizetype>(cuts[i]),
                                        static_cast<qsizetype>(cuts[i + 1] - cuts[i]));
        const int width = metrics.horizontalAdvance(piece);
        auto covers = [&](const THighlight& span) {
            return span.Start <= cuts[i] && cuts[i] < span.Start + span.Length;
        };
        while (next < spans.size() && !spans[next].Found &&
               spans[next].Start + spans[next].Length <= cuts[i])
            ++next;
        // The find's part is drawn over the filter's.
        const THighlight* over = found != nullptr && covers(*found) ? found
                                 : next < spans.size() && !spans[next].Found && covers(spans[next])
                                     ? &spans[next]
                                     : nullptr;
        if (over != nullptr)
            painter.fillRect(QRect(x, rect.top(), width, rect.height()) & rect,
                             Resolve(palette, over->Found ? Colours::FoundBackground
                                                          : Colours::MatchBackground));
        painter.setPen(over != nullptr ? marked : plain);
        painter.drawText(QPoint(x, origin.y()), piece);
        x += width;
    }
}

} // namespace

void PaintLogCell(QPainter& painter, const TLogView& view, const QPalette& palette, int col,
                  std::size_t row, const QRect& rect, TCellState state) {
    // No glyph is narrower than a pixel (but for the rare control character), so a cell never
    // shows more characters than twice its width: a line of megabytes is decoded and laid out
    // only as far as it can be seen.
    const std::size_t visible = 2 * static_cast<std::size_t>(std::max(rect.width(), 0)) + 16;
    const std::string text = view.Grid.Cell(col, row, visible);
    const TCellColours colours = view.RowColours(row, state);
    painter.fillRect(rect, Resolve(palette, colours.Background));
    int textLeft = rect.left() + 2;
    if (col == ColKind && view.IsMarkedRow(row)) {
        MarkBand::Draw(painter, rect);
        textLeft = MarkBand::TextLeft(rect);
    }
    static const QFont font = ProgramFont();
    painter.setFont(font);
    static const QFontMetrics metrics(font);
    const QPoint origin(textLeft, rect.top() + 1 + metrics.ascent());
    const QString shown = ToQString(text);
    const QColor plain = Resolve(palette, colours.Text);
    painter.setPen(plain);
    const std::vector<THighlight> spans = view.Highlights(col, row, text.size());
    if (spans.empty())
        painter.drawText(origin, shown);
    else
        PaintMarkedText(painter, palette, shown, spans, text.size(), origin, rect, plain, metrics);
}
