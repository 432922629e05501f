#include "CellToolTip.h"

#include "BreakMarks.h"
#include "LogView.h"
#include "QtText.h"

namespace {

// Rich text that wraps: blanks are kept as they are, and a run without a blank gets a place to
// break every few characters.
QString Wrapping(const QString& text) {
    constexpr int RunChars = 40;
    return "<p style=\"white-space:pre-wrap\">" + WithBreakMarks(text, RunChars).toHtmlEscaped() +
           "</p>";
}

} // namespace

QString MessageCellToolTip(const TLogView& view, int col, std::size_t row, const QRect& visible,
                           const QFontMetrics& metrics) {
    const auto record = view.Grid.RecordIndex(row);
    if (col != ColMessage || !record || *record >= view.Log.Count())
        return {};
    // As the cell is drawn: two pixels in, no more characters than twice its width.
    const std::size_t drawn = 2 * static_cast<std::size_t>(visible.width()) + 16;
    const QString shown = ToQString(view.Grid.Cell(ColMessage, row, drawn));
    if (shown.isEmpty() || metrics.horizontalAdvance(shown) + 2 <= visible.width())
        return {};
    const QString text = ToQString(view.Grid.Cell(ColMessage, row, ToolTipChars));
    if (text.isEmpty())
        return {}; // the file no longer holds the line as loaded
    const std::size_t length = view.Log.LineLength(static_cast<std::size_t>(*record));
    const bool more = length > MessageColumn + ToolTipChars;
    return Wrapping(text + (more ? QString::fromUtf8(" …") : QString()));
}
