/*
 * Draws the log's records over time as bars and turns mouse, wheel and key input into zooms, row
 * selection and a time filter. Timeline holds the bucket layout and the counts; Recount refreshes
 * them for the current width, and painting and hit testing work from that last result. Clicks and
 * keys go through SelectBucket to the grid, while a finished drag writes View.Filter.Time and
 * leaves the rebuild to OnShowLog. A resize or show during long work only sets Stale, and
 * ViewRebuilt or a later show catches up.
 */
#include "TimelineWidget.h"

#include "MarkBand.h"
#include "MyUtils.h"
#include "QtText.h"
#include "RowColours.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The colour a kind's part of a bar takes: the grid's colour of the kind, and a neutral tone
// for the kinds the grid shows black.
QColor KindColour(char kind) {
    const TColour colour =
        RecordCellColours(std::string_view(&kind, 1), "", false, true, TCellState()).Text;
    if (colour == Colours::Black)
        return QColor(120, 132, 150);
    return QColor(colour.Red, colour.Green, colour.Blue);
}

} // namespace

TTimelineWidget::TTimelineWidget(TLogView& view, QWidget* parent)
    : QWidget(parent), Timeline(view), View(view) {
    // Qt no longer erases the background before a paint, so paintEvent must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the grip.
    setMouseTracking(true);
    // Tab reaches it; a click leaves the focus where it was, in the grid.
    setFocusPolicy(Qt::TabFocus);
}

void TTimelineWidget::ViewRebuilt() {
    // The rebuild has ended: the rows and the log agree again, whatever work goes on around.
    if (isVisible())
        Recount();
    else
        Stale = true;
}

void TTimelineWidget::SelectedRowChanged() {
    Timeline.SelectedRowChanged();
    update();
}

void TTimelineWidget::RecountWhenIdle() {
    // An unset IsBusy counts as idle.
    if (IsBusy && IsBusy())
        Stale = true; // the rebuild that ends the work recounts
    else
        Recount();
}

void TTimelineWidget::Recount() {
    const QString widest = ToQString(GroupDigits(View.Log.Count()));
    // Measured with the log's full count on both sides, the widest the text gets, so the bars do
    // not shift when a filter changes the number of rows. This must come before PlotRect below,
    // which starts at TextArea.
    TextArea = fontMetrics().horizontalAdvance(widest + Ru(" из ") + widest) + 10;
    // A plot 600 pixels wide asks for 600 / 3 = 200 buckets; one narrower than a bar still asks
    // for 1.
    Timeline.Update(static_cast<std::size_t>(std::max(1, PlotRect().width() / MinBarPixels)));
    Stale = false;
    update();
}

void TTimelineWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        RecountWhenIdle();
}

void TTimelineWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Stale starts out true, so the first show counts even if no rebuild was reported.
    if (Stale)
        RecountWhenIdle();
}

// From the top: the grip, a border pixel, the plot, a border pixel and the axis. Width and height
// are held at 1 or more, so that BucketAt can divide by the width in however small a widget.
QRect TTimelineWidget::PlotRect() const {
    const int axis = fontMetrics().height() + 3;
    const int top = GripHeight + 1;
    return QRect(TextArea, top, std::max(1, width() - TextArea - 4),
                 std::max(1, height() - axis - 1 - top));
}

std::optional<std::size_t> TTimelineWidget::BucketAt(int x) const {
    const QRect plot = PlotRect();
    const std::size_t count = Timeline.Layout().Count;
    if (count == 0 || x < plot.left() || x > plot.right())
        return std::nullopt;
    // With 200 buckets over 600 pixels, offset 7 gives 7 * 200 / 600 = 2, and the last pixel,
    // offset 599, gives 199.
    return std::min(count - 1, static_cast<std::size_t>(x - plot.left()) * count /
                                   static_cast<std::size_t>(plot.width()));
}

int TTimelineWidget::BucketLeft(std::size_t bucket) const {
    const QRect plot = PlotRect();
    const std::size_t count = std::max<std::size_t>(Timeline.Layout().Count, 1);
    // Multiplying before dividing spreads the remainder: 7 buckets over 100 pixels start at 0, 14,
    // 28, 42 and 57. A `bucket` equal to Count gives the plot's right end, so callers may ask for
    // b + 1 of the last bucket.
    return plot.left() + static_cast<int>(bucket * static_cast<std::size_t>(plot.width()) / count);
}

int TTimelineWidget::XOfTime(double t) const {
    const QRect plot = PlotRect();
    const TBucketLayout& layout = Timeline.Layout();
    // The span is a divisor below; paintEvent returns before any call when the layout has no
    // buckets.
    const double span = static_cast<double>(layout.End() - layout.Origin);
    // Times outside the layout land on the plot's edges. With a span of 3600 seconds over 600
    // pixels, a time 900 seconds after Origin gets offset 150.
    const double share = std::clamp((t - static_cast<double>(layout.Origin)) / span, 0.0, 1.0);
    return plot.left() + static_cast<int>(std::lround(share * plot.width()));
}

void TTimelineWidget::paintEvent(QPaintEvent*) {
    // Only what the last count left is painted, never the log itself: a load or a rebuild in
    // progress may be changing it.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The grip: a ridge along the top edge, as a splitter's handle looks.
    painter.setPen(palette().mid().color());
    painter.drawLine(0, 0, width(), 0);
    const int gripMiddle = GripHeight / 2;
    for (int x = width() / 2 - 12; x <= width() / 2 + 12; x += 4) {
        painter.fillRect(QRect(x, gripMiddle - 1, 2, 2), palette().dark());
        painter.fillRect(QRect(x + 1, gripMiddle, 2, 2), palette().light());
    }
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(4, 0, TextArea - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     ToQString(Timeline.RowsText()));
    const QRect plot = PlotRect();
    painter.fillRect(plot, palette().base());
    painter.setPen(palette().mid().color());
    // drawRect's line runs one pixel past the rectangle's right and bottom, so this frames the
    // plot from just outside.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    const TBucketLayout& layout = Timeline.Layout();
    if (layout.Count == 0)
        return;
    // The bands are filled before the bars, so that bars, ticks and the cursor line stay at full
    // strength on top of them.
    QColor band = palette().highlight().color();
    band.setAlpha(60);
    const TTimeRange& range = View.Filter.Time;
    if (range.IsSet()) {
        // The To end is inclusive in whole seconds, so the band runs to the start of the next one:
        // 10 to 19 shades ten seconds. An open end reaches the plot's edge, and a range thinner
        // than a pixel still gets one.
        const int from = range.From ? XOfTime(static_cast<double>(*range.From)) : plot.left();
        const int to = range.To ? XOfTime(static_cast<double>(*range.To + 1)) : plot.right() + 1;
        painter.fillRect(QRect(from, plot.top(), std::max(1, to - from), plot.height()), band);
    }
    if (PressedBucket && DraggedTo) {
        // A drag may run leftwards, so the two ends are put in order; b + 1 below covers the last
        // bucket whole.
        const std::size_t a = std::min(*PressedBucket, *DraggedTo);
        const std::size_t b = std::max(*PressedBucket, *DraggedTo);
        band.setAlpha(110);
        painter.fillRect(
            QRect(BucketLeft(a), plot.top(), BucketLeft(b + 1) - BucketLeft(a), plot.height()),
            band);
    }
    PaintBars(painter, plot);
    PaintMarks(painter, plot);
    if (const auto cursor = Timeline.CursorTime();
        cursor && *cursor >= layout.Origin && *cursor < layout.End()) {
        // Half a second more puts the line in the middle of its second. The test above matters
        // because XOfTime would pin a time outside the layout to an edge.
        const int x = XOfTime(static_cast<double>(*cursor) + 0.5);
        painter.setPen(QPen(palette().windowText().color(), 1));
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    PaintAxis(painter, plot);
    if (hasFocus()) {
        // The current bucket, or the whole plot while the current row lies outside it.
        const auto bucket = Timeline.CursorBucket();
        const QRect focus =
            bucket ? QRect(BucketLeft(*bucket) - 1, plot.top() - 1,
                           BucketLeft(*bucket + 1) - BucketLeft(*bucket) + 2, plot.height() + 2)
                   : plot.adjusted(-1, -1, 0, 0);
        painter.setPen(QPen(palette().windowText().color(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(focus.adjusted(0, 0, -1, -1));
    }
}

void TTimelineWidget::MarksChanged() {
    // A hidden strip takes them when it is next counted.
    if (!isVisible())
        return;
    Timeline.UpdateMarks();
    update();
}

void TTimelineWidget::PaintMarks(QPainter& painter, const QRect& plot) const {
    // A short tick from the top edge for each marked record, in the colours of the grid's band.
    const TBucketLayout& layout = Timeline.Layout();
    const int length = std::max(3, plot.height() / 4);
    // One pixel left of the plot, where XOfTime never lands, so the first mark is not taken for a
    // repeat.
    int last = plot.left() - 1;
    for (const TCivilSeconds time : Timeline.MarkTimes()) {
        if (time < layout.Origin || time >= layout.End())
            continue;
        const int x = XOfTime(static_cast<double>(time) + 0.5);
        if (x == last)
            continue; // marks close in time share one tick
        last = x;
        // The fill goes over the middle column and is a pixel shorter, which leaves the edge
        // colour at both sides and the foot.
        painter.fillRect(QRect(x - 1, plot.top(), 3, length), MarkBand::Edge);
        painter.fillRect(QRect(x, plot.top(), 1, length - 1), MarkBand::Fill);
    }
}

void TTimelineWidget::PaintBars(QPainter& painter, const QRect& plot) const {
    const auto& buckets = Timeline.Counts().Buckets();
    const double peak = static_cast<double>(Timeline.Counts().Peak());
    // Leaving here also keeps the scale below from dividing by zero.
    if (peak == 0)
        return;
    const TPlotRows rows = SplitPlot(plot.height());
    // With 41 pixels for the bars and a peak of 80 the scale is 0.5, so 30 records stand 15 pixels
    // high.
    const double scale = (rows.Bars - 1) / peak;
    // Worked out once, at the first paint that has bars, and shared by all strips from then on.
    // The last slot is set apart from the loop, with the colour of '?'.
    static const auto colours = [] {
        std::array<QColor, TTimelineCounts::Slots> c;
        for (std::size_t slot = 0; slot < TTimelineCounts::Kinds.size(); ++slot)
            c[slot] = KindColour(TTimelineCounts::Kinds[slot]);
        c.back() = KindColour('?');
        return c;
    }();
    const std::size_t errors = TTimelineCounts::SlotOf('!');
    const int foot = plot.top() + rows.Bars;
    // The errors' row under the bars, on the scale of the most errors of one bucket.
    const QRect errorRow(plot.left(), foot + 1, plot.width(), rows.Errors);
    // This may be 0, but it divides only for a bucket that has errors.
    const double errorPeak = static_cast<double>(Timeline.Counts().Peak(errors));
    if (rows.Errors > 0) {
        painter.fillRect(errorRow, QColor(255, 238, 238));
        painter.fillRect(QRect(plot.left(), foot, plot.width(), 1), palette().mid());
    }
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        const int left = BucketLeft(b), right = BucketLeft(b + 1);
        // A pixel of gap between bars wide enough to spare it.
        const int width = std::max(1, right - left - (right - left >= 3 ? 1 : 0));
        std::uint64_t sum = 0;
        int top = foot;
        // Parts stack upwards from `foot` in slot order. At a scale of 0.5, three parts of one
        // record each have sums 1, 2 and 3, which round to heights 1, 1 and 2; each part must rise
        // above the one before, so the tops end at 1, 2 and 3.
        for (std::size_t slot = 0; slot < TTimelineCounts::Slots; ++slot) {
            const std::uint32_t n = buckets[b].Counts[slot];
            if (n == 0)
                continue;
            sum += n;
            // Heights from the running sum, so that rounding never adds up; an error is never
            // too small to see.
            int y = foot - static_cast<int>(std::lround(static_cast<double>(sum) * scale));
            if (y >= top)
                y = top - 1;
            painter.fillRect(QRect(left, y, width, top - y), colours[slot]);
            top = y;
        }
        if (const std::uint32_t n = buckets[b].Counts[errors]; n > 0 && rows.Errors > 0) {
            // At least a pixel for a single error, the whole row for the most.
            const int h = std::max(
                1, static_cast<int>(std::lround(static_cast<double>(n) / errorPeak * rows.Errors)));
            // bottom() is the last pixel line inside the row, so the 1 added gives the edge that
            // the height is measured from.
            painter.fillRect(QRect(left, errorRow.bottom() + 1 - h, width, h), colours[errors]);
        }
    }
    // Launch marks at least a few pixels apart, where they crowd.
    const double bucketPixels =
        static_cast<double>(plot.width()) / static_cast<double>(buckets.size());
    painter.setPen(QColor(0, 0, 160));
    for (const std::size_t b : Timeline.LaunchBuckets(bucketPixels, 6)) {
        const int left = BucketLeft(b), right = BucketLeft(b + 1);
        // The same width as the bar's, so that the line stands in the middle of the bar and not of
        // the bar with its gap.
        const int width = std::max(1, right - left - (right - left >= 3 ? 1 : 0));
        painter.drawLine(left + width / 2, plot.top(), left + width / 2, foot - 1);
    }
}

void TTimelineWidget::PaintAxis(QPainter& painter, const QRect& plot) const {
    const QFontMetrics metrics = fontMetrics();
    const double bucketPixels =
        static_cast<double>(plot.width()) / static_cast<double>(Timeline.Layout().Count);
    // The spacing asked for is that of a full time of day; the loop still measures each text
    // before drawing it.
    const int minPixels = metrics.horizontalAdvance("00:00:00") + 8;
    painter.setPen(palette().windowText().color());
    int freeFrom = plot.left();
    for (const TAxisLabel& label : Timeline.AxisLabels(bucketPixels, minPixels)) {
        const int x = BucketLeft(label.Bucket);
        const QString text = QString::fromLatin1(label.Text.c_str());
        const int textWidth = metrics.horizontalAdvance(text);
        // A label that would touch the one before or run past the plot is dropped together with
        // its tick. A text 50 pixels wide at x 100 keeps the next label from starting before 156.
        if (x < freeFrom || x + 2 + textWidth > plot.right())
            continue;
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 3);
        painter.drawText(x + 2, plot.bottom() + 2 + metrics.ascent(), text);
        freeFrom = x + textWidth + 6;
    }
}

void TTimelineWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (event->position().y() < GripHeight) {
        // Taken on the screen, because the strip's own coordinates shift as its top edge moves
        // during the drag.
        GripPressedY = static_cast<int>(event->globalPosition().y());
        GripPressedHeight = height();
        return;
    }
    PressedX = event->position().toPoint().x();
    // Empty for a press left or right of the plot; neither a click nor a drag then comes of it.
    PressedBucket = BucketAt(PressedX);
    DraggedTo.reset();
    DoubleClicked = false;
}

void TTimelineWidget::mouseMoveEvent(QMouseEvent* event) {
    if (GripPressedY) {
        // Dragged up, the strip grows; the window keeps it within its own height.
        PreferredHeight =
            std::max(TimelineMinHeight, GripPressedHeight + *GripPressedY -
                                            static_cast<int>(event->globalPosition().y()));
        if (OnHeightChanged)
            OnHeightChanged();
        return;
    }
    if (event->position().y() < GripHeight && !PressedBucket)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
    if (!PressedBucket || !(event->buttons() & Qt::LeftButton))
        return;
    const int x = event->position().toPoint().x();
    // The distance counts only until the drag has begun: one brought back to its start still sets
    // a range, of a single bucket.
    if (!DraggedTo && std::abs(x - PressedX) < QApplication::startDragDistance())
        return;
    const QRect plot = PlotRect();
    // Clamped, because BucketAt gives nothing outside the plot, while a drag beyond it should
    // reach the first or last bucket.
    DraggedTo = BucketAt(std::clamp(x, plot.left(), plot.right()));
    update();
}

void TTimelineWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && GripPressedY) {
        GripPressedY.reset();
        // What the window made of it: kept within the window, the height is what it shows.
        PreferredHeight = height();
        return;
    }
    if (event->button() != Qt::LeftButton || !PressedBucket)
        return;
    // Copied and reset before the callbacks, so that whatever they repaint finds no press in
    // progress.
    const std::size_t pressed = *PressedBucket;
    const auto dragged = DraggedTo;
    PressedBucket.reset();
    DraggedTo.reset();
    // The double click has zoomed already, and `pressed` is a bucket of the layout before that
    // zoom, so it must not select a row.
    if (DoubleClicked)
        return;
    if (dragged) {
        const TTimeRange range = Timeline.RangeOf(pressed, *dragged);
        View.Filter.Time.From = range.From;
        View.Filter.Time.To = range.To;
        if (OnShowLog)
            OnShowLog();
        return;
    }
    SelectBucket(pressed);
}

// Takes an optional so that the results of MoveBucket and CursorBucket can be passed straight in.
// With no bucket, or no row found in it, the grid stays where it is and OnRowSelected is not
// called.
void TTimelineWidget::SelectBucket(std::optional<std::size_t> bucket) {
    if (!bucket)
        return;
    if (const auto row = Timeline.FirstRowIn(*bucket)) {
        View.Grid.UserMoveTo(*row, false);
        if (OnRowSelected)
            OnRowSelected();
    }
}

void TTimelineWidget::keyPressEvent(QKeyEvent* event) {
    // Long work is reading the log: the counts and the rows are not to be used until it ends.
    if (IsBusy && IsBusy()) {
        // The base class leaves the key unaccepted, so Qt offers it to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    auto zoom = [this](double factor) {
        const std::size_t count = Timeline.Layout().Count;
        if (count == 0)
            return;
        // Zooms about the current row's bucket or, when there is none, the middle one: bucket 100
        // of 200. Recount must follow, as it brings the counts in line with the new zoom.
        Timeline.Zoom(Timeline.CursorBucket().value_or(count / 2), factor);
        Recount();
    };
    switch (event->key()) {
    case Qt::Key_Left:
        SelectBucket(Timeline.MoveBucket(TBucketMove::Previous));
        break;
    case Qt::Key_Right:
        SelectBucket(Timeline.MoveBucket(TBucketMove::Next));
        break;
    case Qt::Key_Home:
        SelectBucket(Timeline.MoveBucket(TBucketMove::First));
        break;
    case Qt::Key_End:
        SelectBucket(Timeline.MoveBucket(TBucketMove::Last));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        SelectBucket(Timeline.CursorBucket());
        break;
    case Qt::Key_Plus:
    // On common layouts + shares its key with =, so this spares the user Shift.
    case Qt::Key_Equal:
        zoom(0.5);
        break;
    case Qt::Key_Minus:
        zoom(2.0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The dotted focus frame is painted only while the widget has the focus, so gaining or losing it
// needs a repaint.
void TTimelineWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TTimelineWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Qt sends press, release, double click, release: the first release has already selected the
// bucket's first row. DoubleClicked makes the second one do nothing but clear the press, and it
// stays set until the next press below the grip.
void TTimelineWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto bucket = BucketAt(event->position().toPoint().x());
    if (!bucket)
        return;
    DoubleClicked = true;
    PressedBucket = bucket; // the release that follows ends the double click
    Timeline.ZoomIn(*bucket);
    Recount();
}

void TTimelineWidget::wheelEvent(QWheelEvent* event) {
    const auto bucket = BucketAt(event->position().toPoint().x());
    const int steps = event->angleDelta().y();
    if (!bucket || steps == 0)
        return;
    // Only the sign of the turn counts: each event passes 0.5 or 2.0, whatever its size, about the
    // bucket under the pointer.
    Timeline.Zoom(*bucket, steps > 0 ? 0.5 : 2.0);
    Recount();
}

bool TTimelineWidget::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const auto bucket = BucketAt(help->pos().x());
    // BucketAt looks at x alone; the test of the whole point keeps the tooltip off the grip and
    // the axis.
    if (bucket && PlotRect().contains(help->pos()))
        QToolTip::showText(help->globalPos(), ToQString(Timeline.BucketText(*bucket)), this);
    else
        QToolTip::hideText();
    // Handled in both cases, so the base class does not show a tooltip of its own.
    return true;
}
