/*
 * Shows the rows of a TLogGrid and turns mouse, keys and scrolling into changes of that grid,
 * which holds the current row, the top row and the column widths. Moves by mouse or key go through
 * MoveTo, which has the grid move and then lets SyncWithGrid refit the scroll bar and queue a
 * paint. Scrolling runs the other way, from the bar to the grid through scrollContentsBy. Painting
 * and hit testing both work out positions from RowPitch and ColumnLeft, so they have to change
 * together.
 */
#include "GridWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

TGridWidget::TGridWidget(TLogGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent), Grid(grid) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt then does not clear the viewport before a paint: Freeze depends on that, and paintEvent
    // has to fill the whole background itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGridWidget::SyncWithGrid() {
    const int pitch = RowPitch();
    const int dataHeight = viewport()->height() - pitch * Grid.FixedRows();
    // Only whole rows count: a height of 100 with a pitch of 15 and one fixed row leaves 85, so 5
    // rows. A viewport too low for any still counts as one.
    Grid.SetVisibleRows(static_cast<std::size_t>(std::max(1, dataHeight / pitch)));
    const std::size_t first = static_cast<std::size_t>(Grid.FixedRows());
    // Taken before setRange, which may clamp the bar's value and so have scrollContentsBy
    // overwrite the grid's top row.
    const std::size_t top = Grid.TopRow();
    QScrollBar* bar = verticalScrollBar();
    // The range is announced, so that the scroll area shows or hides the bar as the row count
    // asks; a value the new range clamps must not scroll the grid meanwhile.
    bar->setRange(0, static_cast<int>(Grid.MaxTopRow() - first));
    Grid.SetTopRow(top);
    // From here the bar follows the grid: with its signals blocked, setValue does not come back
    // through scrollContentsBy.
    const QSignalBlocker block(bar);
    bar->setPageStep(static_cast<int>(Grid.VisibleRows()));
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(Grid.TopRow() - first));
    viewport()->update();
}

int TGridWidget::ColumnLeft(int col) const {
    int x = 0;
    for (int c = 0; c < col; ++c)
        x += Grid.ColWidths[static_cast<std::size_t>(c)] + Grid.GridLineWidth;
    return x;
}

// The grid line to the right of a column counts as part of it: with a width of 50 and a line of 1,
// x = 50 is still column 0 and x = 51 is column 1.
int TGridWidget::ColumnAt(int x) const {
    if (x < 0)
        return -1;
    for (int col = 0; col < TLogGrid::ColCount; ++col)
        if (x < ColumnLeft(col + 1))
            return col;
    return -1;
}

QRect TGridWidget::CellRect(int col, std::size_t row) const {
    int y;
    if (row < static_cast<std::size_t>(Grid.FixedRows()))
        y = static_cast<int>(row) * RowPitch();
    else if (row >= Grid.TopRow() && row < Grid.TopRow() + Grid.VisibleRows() + 1)
        y = (Grid.FixedRows() + static_cast<int>(row - Grid.TopRow())) * RowPitch();
    else
        return {};
    return QRect(ColumnLeft(col), y, Grid.ColWidths[static_cast<std::size_t>(col)],
                 Grid.DefaultRowHeight);
}

std::optional<std::size_t> TGridWidget::RowAt(int y) const {
    if (y < 0)
        return std::nullopt;
    const std::size_t slot = static_cast<std::size_t>(y / RowPitch());
    if (slot < static_cast<std::size_t>(Grid.FixedRows()))
        return slot;
    // The reverse of CellRect: slot 3 under one fixed row and top row 10 is row 12. There is no
    // check against the viewport's height, so a y below it gives a row further down.
    const std::size_t row = Grid.TopRow() + slot - static_cast<std::size_t>(Grid.FixedRows());
    return row < Grid.RowCount() ? std::optional(row) : std::nullopt;
}

void TGridWidget::Freeze() {
    Frozen = true;
}

void TGridWidget::Thaw() {
    if (Frozen)
        viewport()->update();
    Frozen = false;
}

void TGridWidget::paintEvent(QPaintEvent*) {
    // An opaque widget that paints nothing keeps the pixels it had: the rows as last drawn.
    if (Frozen)
        return;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    const QColor lineColour = palette().mid().color();
    const int width = viewport()->width();
    auto paintRow = [&](std::size_t row, int y) {
        for (int col = 0; col < TLogGrid::ColCount; ++col) {
            const QRect rect(ColumnLeft(col), y, Grid.ColWidths[static_cast<std::size_t>(col)],
                             Grid.DefaultRowHeight);
            if (rect.left() >= width)
                break;
            const TCellState state{Grid.IsSelected(row),
                                   row < static_cast<std::size_t>(Grid.FixedRows())};
            if (OnDrawCell) {
                painter.save();
                painter.setClipRect(rect);
                OnDrawCell(painter, col, row, rect, state);
                painter.restore();
            }
            // QRect::right is the last pixel inside the cell, so the line starts one further.
            painter.fillRect(rect.right() + 1, y, Grid.GridLineWidth, RowPitch(), lineColour);
        }
        painter.fillRect(0, y + Grid.DefaultRowHeight, width, Grid.GridLineWidth, lineColour);
    };
    int y = 0;
    for (std::size_t row = 0;
         row < static_cast<std::size_t>(Grid.FixedRows()) && row < Grid.RowCount();
         ++row, y += RowPitch())
        paintRow(row, y);
    // Runs until y leaves the viewport rather than for VisibleRows rows, so that a row cut off at
    // the bottom is painted too.
    for (std::size_t row = Grid.TopRow(); row < Grid.RowCount() && y < viewport()->height();
         ++row, y += RowPitch())
        paintRow(row, y);
}

void TGridWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncWithGrid();
    emit ClientResized();
}

void TGridWidget::scrollContentsBy(int, int) {
    // The bar's value 0 stands for the first row below the fixed ones, so the top row is set from
    // the value and the deltas are not needed.
    Grid.SetTopRow(static_cast<std::size_t>(Grid.FixedRows()) +
                   static_cast<std::size_t>(verticalScrollBar()->value()));
    viewport()->update();
}

int TGridWidget::ColumnBorderAt(int x) const {
    for (int col = 0; col < TLogGrid::ColCount; ++col) {
        const int border = ColumnLeft(col) + Grid.ColWidths[static_cast<std::size_t>(col)];
        // The border can be caught from two pixels on either side; where two borders lie that
        // close, the left column wins.
        if (std::abs(x - border) <= 2)
            return col;
    }
    return -1;
}

void TGridWidget::MoveTo(std::size_t row, bool extend) {
    Grid.UserMoveTo(row, extend);
    SyncWithGrid();
}

void TGridWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return; // a right click opens the context menu and moves nothing
    const QPoint pos = event->position().toPoint();
    const auto row = RowAt(pos.y());
    if (row && *row < static_cast<std::size_t>(Grid.FixedRows())) {
        // A press on a fixed row does not move the current row; away from a border this stays -1
        // and no resize starts.
        ResizingColumn = ColumnBorderAt(pos.x());
        return;
    }
    if (!row)
        return;
    MoveTo(*row, event->modifiers() & Qt::ShiftModifier);
    Dragging = true;
}

void TGridWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (ResizingColumn >= 0) {
        // The column's left edge stays put and its right border follows the pointer; dragged past
        // the left edge, the width stops at 0.
        Grid.ColWidths[static_cast<std::size_t>(ResizingColumn)] =
            std::max(0, pos.x() - ColumnLeft(ResizingColumn));
        viewport()->update();
        return;
    }
    if (!Dragging) {
        const bool onBorder =
            RowAt(pos.y()) == std::optional<std::size_t>(0) && ColumnBorderAt(pos.x()) >= 0;
        viewport()->setCursor(onBorder ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    // Above the data rows, each mouse move steps back one row from the top row. Below the viewport
    // RowAt counts on, so a pointer further down reaches a later row; the last branch serves only
    // when no row is left there.
    std::size_t target;
    if (pos.y() < RowPitch() * Grid.FixedRows()) // dragged above the rows: scroll up
        target = Grid.TopRow() > static_cast<std::size_t>(Grid.FixedRows()) ? Grid.TopRow() - 1
                                                                            : Grid.TopRow();
    else if (const auto row = RowAt(pos.y()))
        target = *row;
    else
        target = std::min(Grid.TopRow() + Grid.VisibleRows(), Grid.RowCount() - 1);
    // Moves within the same row cause no new selection or repaint.
    if (target != Grid.Row())
        MoveTo(target, true);
}

void TGridWidget::mouseReleaseEvent(QMouseEvent*) {
    Dragging = false;
    ResizingColumn = -1;
}

void TGridWidget::keyPressEvent(QKeyEvent* event) {
    const std::size_t first = static_cast<std::size_t>(Grid.FixedRows());
    const std::size_t last = Grid.RowCount() - 1;
    const std::size_t current = Grid.Row();
    // A page keeps one row of the previous view, yet moves by at least one row.
    const std::size_t page = std::max<std::size_t>(Grid.VisibleRows() - 1, 1);
    std::size_t target;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current > first ? current - 1 : current;
        break;
    case Qt::Key_Down:
        target = std::min(current + 1, last);
        break;
    case Qt::Key_PageUp:
        // Compared before subtracting, as the rows are unsigned: with first 1 and page 9, row 8
        // goes to 1 rather than below zero.
        target = current > first + page ? current - page : first;
        break;
    case Qt::Key_PageDown:
        target = std::min(current + page, last);
        break;
    case Qt::Key_Home:
        target = first;
        break;
    case Qt::Key_End:
        target = last;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The Enter key of the number pad arrives with KeypadModifier set; with other modifiers
        // the key goes to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            emit RowActivated();
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With nothing but fixed rows, last is less than first, and this check keeps End or Down from
    // moving onto the header.
    if (target != current && target >= first)
        MoveTo(target, event->modifiers() & Qt::ShiftModifier);
}

void TGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click moves the row as a click does.
    mousePressEvent(event);
    // RowActivated carries no row, so the move above has to come before it.
    const auto row = RowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row &&
        *row >= static_cast<std::size_t>(Grid.FixedRows()))
        emit RowActivated();
}

bool TGridWidget::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const auto row = RowAt(help->pos().y());
    int col = 0;
    while (col < TLogGrid::ColCount && ColumnLeft(col + 1) <= help->pos().x())
        ++col;
    QRect visible;
    // A point outside the cells leaves the rectangle empty, which hides the tooltip below.
    if (row && col < TLogGrid::ColCount)
        visible = CellRect(col, *row).intersected(viewport()->rect());
    // Nothing is read while the rows name a log being loaded.
    const QString text = !Frozen && OnCellToolTip && !visible.isEmpty()
                             ? OnCellToolTip(col, *row, visible)
                             : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Qt hides the tooltip once the pointer leaves the given rectangle, so another cell asks
        // for its own text.
        QToolTip::showText(help->globalPos(), text, viewport(), visible);
    }
    return true;
}
