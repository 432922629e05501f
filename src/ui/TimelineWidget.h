#pragma once
// The timeline strip between the grid and the error list: bars of the records the grid shows
// per time bucket (errors in red at the foot, and again in a row of their own scale under the
// bars), server launches as thin marks, the current row's time as a cursor line and a set time
// range as a shaded band; at its left edge how many rows the grid shows of the records the log
// holds. Hovering tells a bucket's counts, a click selects its first row, a drag sets the time
// range, the wheel and a double click zoom. Its top edge is a grip that drags its height. Tab
// reaches it: Left and Right (Home, End) move the current row to the bucket before or after,
// Enter and Space select the current bucket's first row, + and - zoom.

#include "Timeline.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

class TTimelineWidget : public QWidget {
    Q_OBJECT
public:
    // The height until the user drags it to another.
    static constexpr int StripHeight = TimelineDefaultHeight;
    // The grip along the top edge.
    static constexpr int GripHeight = 5;
    // The narrowest a bar gets, its gap included: the strip's width sets how many buckets fit.
    static constexpr int MinBarPixels = 3;

    TTimelineWidget(TLogView& view, QWidget* parent = nullptr);

    // The window tells it: the rows were rebuilt, or the current row moved.
    void ViewRebuilt();
    // Marks were set or cleared: their ticks are taken again.
    void MarksChanged();
    void SelectedRowChanged();

    // Where the bars are drawn, and the bucket under a point's x, if any.
    QRect PlotRect() const;
    std::optional<std::size_t> BucketAt(int x) const;
    // The left edge of a bucket's bar.
    int BucketLeft(std::size_t bucket) const;

    TTimeline Timeline;
    // The height the user chose by the grip; the window fits it to its own.
    int PreferredHeight = StripHeight;
    // The grip was dragged: PreferredHeight changed.
    std::function<void()> OnHeightChanged;
    // Rebuilds the grid with the filter as it is now (a drag set the range).
    std::function<void()> OnShowLog;
    // The grid's current row moved (a click picked a bucket's first row).
    std::function<void()> OnRowSelected;
    // Long work is going on: the log and the rows are not to be read until it ends.
    std::function<bool()> IsBusy;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool event(QEvent*) override;

private:
    // Counts again what changed and repaints.
    void Recount();
    // Recounts now, or once long work that is going on has ended with a rebuild.
    void RecountWhenIdle();
    int XOfTime(double t) const;
    void PaintBars(QPainter& painter, const QRect& plot) const;
    void PaintMarks(QPainter& painter, const QRect& plot) const;
    void PaintAxis(QPainter& painter, const QRect& plot) const;
    // Makes the first row of `bucket` the grid's current row.
    void SelectBucket(std::optional<std::size_t> bucket);

    TLogView& View;
    bool Stale = true;
    int TextArea = 0; // the width left of the bars for the count of rows
    std::optional<std::size_t> PressedBucket;
    int PressedX = 0;
    std::optional<std::size_t> DraggedTo;
    bool DoubleClicked = false;
    // A drag of the grip: where it started, and the height then.
    std::optional<int> GripPressedY;
    int GripPressedHeight = 0;
};
