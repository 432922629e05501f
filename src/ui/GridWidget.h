#pragma once
// The string grid on screen: paints only the rows in view, every cell through OnDrawCell, and
// turns mouse and keys into moves of the grid's current row. Row 0, the header, never scrolls.

#include "LogGrid.h"
#include "RowColours.h"

#include <QAbstractScrollArea>
#include <functional>
#include <optional>

class QPainter;

class TGridWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    TGridWidget(TLogGrid& grid, QWidget* parent = nullptr);

    // Paints one cell completely: the grid draws nothing of a cell itself.
    std::function<void(QPainter& painter, int col, std::size_t row, const QRect& rect,
                       TCellState state)>
        OnDrawCell;
    // The tooltip of a cell, given the part of it in view; an empty text shows none.
    std::function<QString(int col, std::size_t row, const QRect& visible)> OnCellToolTip;

    // Brings the scroll bar and the visible row count in line with the grid.
    void SyncWithGrid();
    // The rectangle of a cell in viewport pixels; empty when the row is not in view.
    QRect CellRect(int col, std::size_t row) const;
    // The row under a viewport point, or none.
    std::optional<std::size_t> RowAt(int y) const;
    // The column under a viewport x, or -1 outside the columns.
    int ColumnAt(int x) const;
    int ClientWidth() const { return viewport()->width(); }
    // Until Thaw, paints show the rows as they are now, whatever happens to the log meanwhile.
    void Freeze();
    void Thaw();

signals:
    void ClientResized();
    // Enter, or a double click on a data row: the current row is to be opened.
    void RowActivated();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    bool viewportEvent(QEvent*) override;

private:
    int RowPitch() const { return Grid.DefaultRowHeight + Grid.GridLineWidth; }
    int ColumnLeft(int col) const;
    int ColumnBorderAt(int x) const; // the column whose right border is under x, or -1
    void MoveTo(std::size_t row, bool extend);

    TLogGrid& Grid;
    bool Frozen = false;
    bool Dragging = false;
    int ResizingColumn = -1;
};
