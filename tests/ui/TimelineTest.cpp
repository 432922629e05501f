/*
 * Drives the time strip under the log's grid through the menus, mouse, keys and filter dialog, and
 * checks it against the grid, the filter and the settings file. The tests share the log made by
 * HourLines, so row numbers and times can be worked out by hand. BucketOf and BucketCentre turn a
 * time into a point through the strip's current layout, so they have to be called after the resize
 * or zoom that a test wants. A range chosen in the strip, a menu or the dialog ends in the
 * window's Filter.Time; the rebuild then changes the grid's rows, and the strip counts them again.
 */
#include "CivilAt.h"
#include "IniFile.h"
#include "QtText.h"
#include "TimelineWidget.h"
#include "UiFixture.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// An hour of a server: a record every 30 seconds from 08:00:00 (record 1), with an error at
// 08:10:00 and a launch at 08:30:00, after an undated first line.
std::vector<std::string> HourLines() {
    // The undated line is record 0, so the line made for i is record i + 1 and, with the header as
    // row 0, shows in grid row i + 2 while nothing is filtered. The error, i = 20, is thus record
    // 21 in row 22. The row numbers in the tests rest on this.
    std::vector<std::string> lines = {"undated first line"};
    for (int i = 0; i < 120; ++i) {
        char head[64];
        // Two records a minute: i / 2 is the minute and i % 2 * 30 the second, so i = 21 gives
        // 08:10:30 and the last, i = 119, gives 08:59:30.
        std::snprintf(head, sizeof head, "%c27.03.2004 08:%02d:%02d 0A1C ",
                      i == 20   ? '!'
                      : i == 60 ? '.'
                                : '+',
                      i / 2, i % 2 * 30);
        lines.push_back(std::string(head) + (i == 60 ? "001KDR started" : "event"));
    }
    return lines;
}

// The strip shown, wide enough for a bucket a minute.
TTimelineWidget& ShowStrip(TUiFixture& f) {
    TFormOrvLog& w = *f.Window;
    w.resize(1000, 400);
    // Triggering a checkable item toggles it, so the strip must be hidden on entry; a second call
    // in the same window would hide it again. The events are processed before returning so that
    // callers measure the strip as laid out.
    w.miTimeline->trigger();
    QApplication::processEvents();
    return *w.Timeline;
}

std::size_t BucketOf(const TTimelineWidget& strip, const char* time) {
    const TBucketLayout& layout = strip.Timeline.Layout();
    // Whole division gives the bucket that holds the time, not the nearest one: with buckets of 15
    // seconds from 08:00:00, 08:10:00 is 600 / 15 = 40, and so is 08:10:14. The time must not lie
    // before the origin, as a negative quotient would turn into a huge index.
    return static_cast<std::size_t>((At(time) - layout.Origin) / layout.Size);
}

QPoint BucketCentre(const TTimelineWidget& strip, std::size_t bucket) {
    // The left edge of the next bucket serves as the right edge of this one, so the point stays
    // inside the bucket whatever width the layout gives it.
    const int left = strip.BucketLeft(bucket), right = strip.BucketLeft(bucket + 1);
    return {(left + right) / 2, strip.PlotRect().center().y()};
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // Here `buttons` is what is held after the event: the left button for a press or a move, none
    // for a release. The global point is worked out anew for each event, which matters when the
    // widget moves during a drag.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(TimelineStrip, MenuItemsKeysAndAcceleratorsOfTheirOwn) {
    TUiFixture f(HourLines(), "", false);
    TFormOrvLog& w = *f.Window;
    EXPECT_EQ(w.miTimeFrom->text(), Ru("&Показывать с этого времени"));
    EXPECT_EQ(w.miTimeTo->text(), Ru("Показывать д&о этого времени"));
    EXPECT_EQ(w.pmTimeFrom->text(), w.miTimeFrom->text());
    EXPECT_EQ(w.pmTimeTo->text(), w.miTimeTo->text());
    EXPECT_EQ(w.miTimeline->text(), Ru("&Шкала времени"));
    EXPECT_EQ(w.miTimeline->shortcut(), QKeySequence("Ctrl+T"));
    EXPECT_TRUE(w.miTimeline->isCheckable());
    EXPECT_FALSE(w.miTimeline->isChecked());
    // isVisibleTo asks whether the strip would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(w.Timeline->isVisibleTo(&w)) << "off by default";
    // After every item the menus had before them, together (other features' items may follow).
    const auto at = [](QMenu* menu, QAction* item) { return menu->actions().indexOf(item); };
    // indexOf gives -1 for an item that is not in the menu, so a missing miTimeFrom fails here as
    // well as one placed too early.
    EXPECT_GT(at(w.mFilter, w.miTimeFrom), at(w.mFilter, w.miHighLightFont));
    EXPECT_EQ(at(w.mFilter, w.miTimeTo), at(w.mFilter, w.miTimeFrom) + 1);
    EXPECT_EQ(at(w.mFilter, w.miTimeline), at(w.mFilter, w.miTimeTo) + 1);
    EXPECT_GT(at(w.pmFilter, w.pmTimeFrom), at(w.pmFilter, w.pmSelectAll));
    EXPECT_EQ(at(w.pmFilter, w.pmTimeTo), at(w.pmFilter, w.pmTimeFrom) + 1);
    // No two items of one menu share an accelerator letter.
    for (QMenu* menu : {w.mFile, w.mEdit, w.mFilter, w.mHelp, w.pmFilter}) {
        QStringList letters;
        for (QAction* item : menu->actions()) {
            const QString text = item->text();
            const qsizetype amp = text.indexOf('&');
            // An ampersand at the very end of a text has no letter after it and is passed over, as
            // are items with no ampersand, such as separators.
            if (amp >= 0 && amp + 1 < text.size())
                letters << text.mid(amp + 1, 1).toLower();
        }
        for (const QString& letter : letters)
            EXPECT_EQ(letters.count(letter), 1)
                << menu->title().toStdString() << " " << letter.toStdString();
    }
}

TEST(TimelineStrip, StripTakesItsHeightFromTheGridAndCountsTheRows) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    // Taken before the strip is shown, as the height that the grid must give up from and get back
    // at the end.
    const int gridHeight = w.SGLog->height();
    QTest::keyClick(w.SGLog, Qt::Key_T, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_TRUE(w.miTimeline->isChecked());
    EXPECT_TRUE(w.Timeline->isVisible());
    EXPECT_EQ(w.SGLog->height(), gridHeight - TTimelineWidget::StripHeight);
    // QRect's bottom() is top + height - 1, hence the + 1 on both sides. The strip has to end
    // exactly its own height below the grid, so it lies right under it with no gap.
    EXPECT_EQ(w.Timeline->geometry().bottom() + 1,
              w.SGLog->geometry().bottom() + 1 + TTimelineWidget::StripHeight);
    // The total is the 120 dated records and the undated line, which is counted although it has no
    // place on the time axis.
    EXPECT_EQ(w.Timeline->Timeline.RowsText(), Cp("121 из 121"));
    w.pmFilter6->trigger();
    EXPECT_EQ(w.Timeline->Timeline.RowsText(), Cp("1 из 121")) << "it follows every rebuild";
    w.miTimeline->trigger();
    EXPECT_FALSE(w.Timeline->isVisible());
    EXPECT_EQ(w.SGLog->height(), gridHeight);
}

TEST(TimelineStrip, DragSetsTheRangeAndTheStatusTextClickSelectsTheFirstRow) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    TTimelineWidget& strip = ShowStrip(f);
    // A copy, so that the sizes checked here stay those of the layout before any click or drag.
    const TBucketLayout layout = strip.Timeline.Layout();
    // The drag below relies on this: when the size divides 60, one bucket starts at 08:05:00 and
    // another ends at 08:14:59. The next check, under 30 seconds, keeps records 30 seconds apart
    // in different buckets, so the error has one to itself.
    ASSERT_EQ(60 % layout.Size, 0) << "buckets of whole parts of a minute";
    ASSERT_LT(layout.Size, 30) << strip.PlotRect().width() << " pixels";

    // A click on the bucket of 08:10:00 selects the error, the first row there.
    const std::size_t errorBucket = BucketOf(strip, "27.03.2004 08:10:00");
    QTest::mouseClick(&strip, Qt::LeftButton, {}, BucketCentre(strip, errorBucket));
    EXPECT_EQ(f.Grid().Row(), 22u);
    EXPECT_EQ(w.View->SelectedItem, 21);
    EXPECT_EQ(strip.Timeline.CursorTime(), At("27.03.2004 08:10:00"));
    // The backslashes keep the compiler from reading two question marks and the bracket as a
    // trigraph; the text itself has three plain question marks.
    EXPECT_EQ(w.miFilterThread->text(), Ru("Фильтр по &нити: 0A1C (?\?\?)")) << "announced";

    // A drag from 08:05 to 08:14:5x, rounded to whole buckets.
    const QPoint from = BucketCentre(strip, BucketOf(strip, "27.03.2004 08:05:00"));
    // 08:14:59 is the last second of its bucket. Both ends of the drag are bucket centres, yet the
    // range must run from the first second of one bucket to the last second of the other.
    const QPoint to = BucketCentre(strip, BucketOf(strip, "27.03.2004 08:14:59"));
    SendMouse(&strip, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(w.Filter.Time.From, At("27.03.2004 08:05:00"));
    EXPECT_EQ(w.Filter.Time.To, At("27.03.2004 08:14:59"));
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  время 08:05:00–08:14:59"));
    // The header and the records for i = 10 to 29, which makes 1 + 20 rows.
    EXPECT_EQ(f.Grid().RowCount(), 21u) << "twenty records, 08:05:00 to 08:14:30";
    // SelectedItem is a record's number, not a row, so it stays 21 although the error now shows in
    // another row.
    EXPECT_EQ(w.View->SelectedItem, 21) << "the selected record still passes";
    EXPECT_TRUE(w.miFilter->isChecked());
    EXPECT_TRUE(w.miFilter0->isEnabled());
    EXPECT_EQ(strip.Timeline.RowsText(), Cp("20 из 121"));

    // The strip paints the band and the bars: the error in red, the rest in the grid's purple.
    const QImage image = strip.grab().toImage();
    auto countColour = [&](QColor colour) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                n += image.pixelColor(x, y) == colour;
        // Only pixels of exactly this colour are counted, so a blended edge does not pass for a
        // bar.
        return n;
    };
    EXPECT_GT(countColour(QColor(255, 0, 0)), 0);
    EXPECT_GT(countColour(QColor(128, 0, 128)), 0);

    w.miFilter0->trigger();
    EXPECT_FALSE(w.Filter.Time.IsSet()) << "cleared with every other value";
    EXPECT_EQ(f.Panel(2), Ru("Фильтр: выкл."));
}

TEST(TimelineStrip, HoverTellsTheBucketAndDoubleClickAndWheelZoom) {
    TUiFixture f(HourLines());
    TTimelineWidget& strip = ShowStrip(f);
    const TCivilSeconds size = strip.Timeline.Layout().Size;
    const QPoint error = BucketCentre(strip, BucketOf(strip, "27.03.2004 08:10:00"));
    // Sent straight to the strip, so the test need not wait for the delay before a tooltip.
    QHelpEvent help(QEvent::ToolTip, error, strip.mapToGlobal(error));
    QApplication::sendEvent(&strip, &help);
    // The text ends at the bucket's last second, not at the start of the next: a 15-second bucket
    // would read 08:10:00–08:10:14.
    EXPECT_EQ(QToolTip::text(),
              Ru("27.03.2004 08:10:00–") +
                  ToQString(FormatCivilClock(At("27.03.2004 08:10:00") + size - 1)) +
                  Ru("\nзаписей: 1\n! ошибки: 1"));

    QTest::mouseDClick(&strip, Qt::LeftButton, {}, error);
    EXPECT_TRUE(strip.Timeline.Zoomed());
    // Zoomed in, the old bucket fills the whole strip: it is split into buckets of one second, so
    // their count equals its former size in seconds.
    EXPECT_EQ(strip.Timeline.Layout(),
              (TBucketLayout{At("27.03.2004 08:10:00"), 1, static_cast<std::size_t>(size)}));
    EXPECT_FALSE(f.Window->Filter.Time.IsSet()) << "a double click sets no range";
    QTest::mouseDClick(&strip, Qt::LeftButton, {}, BucketCentre(strip, 0));
    EXPECT_FALSE(strip.Timeline.Zoomed()) << "a second cannot be split: back out";

    const QPoint middle = BucketCentre(strip, strip.Timeline.Layout().Count / 2);
    // 120 is one notch of a usual wheel, given in eighths of a degree; a positive value turns away
    // from the user and zooms in here.
    QWheelEvent in(middle, strip.mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&strip, &in);
    EXPECT_TRUE(strip.Timeline.Zoomed());
    EXPECT_LT(strip.Timeline.Layout().End() - strip.Timeline.Layout().Origin, 3600);
    QWheelEvent out(middle, strip.mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    // One notch out need not undo one notch in, so up to four are allowed, and the loop stops as
    // soon as the strip shows the whole log.
    for (int i = 0; i < 4 && strip.Timeline.Zoomed(); ++i)
        QApplication::sendEvent(&strip, &out);
    EXPECT_FALSE(strip.Timeline.Zoomed());
}

TEST(TimelineStrip, TabReachesTheStripAndKeysMoveTheGridByBucket) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    w.SGLog->setFocus();
    QTest::keyClick(w.SGLog, Qt::Key_Tab);
    EXPECT_NE(w.focusWidget(), w.Timeline) << "the hidden strip is not in the tab order";

    TTimelineWidget& strip = ShowStrip(f);
    // Must come after ShowStrip, which sets its own width of 1000.
    w.resize(300, 400); // narrow enough for a bucket a minute
    QApplication::processEvents();
    ASSERT_EQ(strip.Timeline.Layout().Size, 60) << strip.PlotRect().width() << " pixels";
    w.SGLog->setFocus();
    f.Grid().SelectRow(11); // record 10, 08:04:30
    w.SGLog->SyncWithGrid();
    QTest::keyClick(w.SGLog, Qt::Key_Tab);
    ASSERT_EQ(w.focusWidget(), &strip) << w.focusWidget()->metaObject()->className();
    // Rows: record r shows in row r + 1, and record i + 1 is at 08:00:00 + 30 i.
    const struct {
        Qt::Key key;
        std::size_t row;
    } keys[] = {
        {Qt::Key_Right, 12},                      // 08:05:00
        {Qt::Key_Right, 14},                      // 08:06:00
        {Qt::Key_Left, 12},   {Qt::Key_Left, 10}, // 08:04:00
        {Qt::Key_End, 120},                       // 08:59:00
        {Qt::Key_Right, 120}, {Qt::Key_Home, 2},  // 08:00:00
        {Qt::Key_Left, 2},
    };
    // The steps run on from one another, so their order matters. The start, row 11, is in the
    // bucket of 08:04; Right goes to the first record of 08:05, i = 10, in row 12. Right at the
    // last bucket and Left at the first stay put. Home ends in row 2, since the undated line in
    // row 1 belongs to no bucket.
    for (const auto& k : keys) {
        QTest::keyClick(&strip, k.key);
        EXPECT_EQ(f.Grid().Row(), k.row) << QKeySequence(k.key).toString().toStdString();
        EXPECT_EQ(w.View->SelectedItem + 1, static_cast<int>(k.row)) << "announced";
        EXPECT_EQ(w.focusWidget(), &strip) << "the focus stays on the strip";
    }
    // Enter on a bucket's later row goes to the bucket's first, as a click does.
    f.Grid().SelectRow(13); // 08:05:30
    w.SGLog->SyncWithGrid();
    // Row 13 is the second record of the 08:05 bucket, so Enter has to go back one row, to
    // 08:05:00.
    QTest::keyClick(&strip, Qt::Key_Return);
    EXPECT_EQ(f.Grid().Row(), 12u);
    QTest::keyClick(&strip, Qt::Key_Plus);
    EXPECT_TRUE(strip.Timeline.Zoomed());
    EXPECT_TRUE(strip.Timeline.CursorBucket().has_value()) << "zoomed around the current row";
    QTest::keyClick(&strip, Qt::Key_Minus);
    EXPECT_FALSE(strip.Timeline.Zoomed());
}

TEST(TimelineStrip, GripDragsTheHeightWhichIsSavedWhenNotTheDefault) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    TTimelineWidget& strip = ShowStrip(f);
    const int gridHeight = w.SGLog->height();
    // Two pixels below the strip's top edge is on the grip; a press further down, in the plot,
    // starts a range instead.
    const QPoint grip(strip.width() / 2, 2);
    SendMouse(&strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, grip - QPoint(0, 40), Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseButtonRelease, grip - QPoint(0, 40), Qt::NoButton);
    // The strip's bottom stays where it is, so pulling the grip up by 40 adds 40 to the strip and
    // takes the same from the grid.
    EXPECT_EQ(strip.height(), TTimelineWidget::StripHeight + 40);
    EXPECT_EQ(w.SGLog->height(), gridHeight - 40);
    EXPECT_EQ(strip.geometry().top(), w.SGLog->geometry().bottom() + 1);
    EXPECT_FALSE(w.Filter.Time.IsSet()) << "a drag of the grip sets no range";

    // Dragged far down, it keeps its least height; far up, the grid keeps its own.
    SendMouse(&strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, grip + QPoint(0, 500), Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseButtonRelease, grip + QPoint(0, 500), Qt::NoButton);
    EXPECT_EQ(strip.height(), TimelineMinHeight);
    SendMouse(&strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // 2000 pixels is far more than the window's 400, so the grid's least height is what stops the
    // strip.
    SendMouse(&strip, QEvent::MouseMove, grip - QPoint(0, 2000), Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseButtonRelease, grip - QPoint(0, 2000), Qt::NoButton);
    EXPECT_EQ(w.SGLog->height(), TimelineMinGridHeight);

    SendMouse(&strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    const int wanted = strip.height() - 120;
    // The move is 120 pixels down, from the tallest height to one between the limits. The release
    // can be at `grip` again, because the top edge has followed the pointer by those 120 pixels.
    SendMouse(&strip, QEvent::MouseMove, grip + QPoint(0, strip.height() - wanted), Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    ASSERT_EQ(strip.height(), wanted);
    w.miSaveIni->trigger();
    EXPECT_NE(
        f.Dir.Read("OrvLog.ini").find("Timeline=1\r\nTimelineHeight=" + std::to_string(wanted)),
        std::string::npos)
        << f.Dir.Read("OrvLog.ini");
    // The second window starts from the saved text and is given the same size, so the saved height
    // has the same room. Nothing triggers the strip's item here: Timeline=1 alone has to show it.
    TUiFixture next(HourLines(), f.Dir.Read("OrvLog.ini"));
    next.Window->resize(1000, 400);
    QApplication::processEvents();
    EXPECT_EQ(next.Window->Timeline->height(), wanted) << "read back";
}

TEST(TimelineStrip, ErrorsHaveARowOfTheirOwnScale) {
    // One error among 120 rows: in its own row, the row's height.
    TUiFixture f(HourLines());
    TTimelineWidget& strip = ShowStrip(f);
    const QImage image = strip.grab().toImage();
    const QRect plot = strip.PlotRect();
    const TPlotRows rows = SplitPlot(plot.height());
    // Makes sure the error row is tall enough for the pixel loop below to prove something.
    ASSERT_GE(rows.Errors, 5);
    // One pixel separates the bars from the error row. rowBottom is the row's last pixel line, so
    // the loop includes it.
    const int rowTop = plot.top() + rows.Bars + 1, rowBottom = rowTop + rows.Errors - 1;
    const std::size_t errorBucket = BucketOf(strip, "27.03.2004 08:10:00");
    const int x = strip.BucketLeft(errorBucket);
    const QColor red(255, 0, 0);
    for (int y = rowTop; y <= rowBottom; ++y)
        EXPECT_EQ(image.pixelColor(x, y), red) << "y " << y;
    const int other = strip.BucketLeft(errorBucket + 2);
    EXPECT_NE(image.pixelColor(other, rowBottom), red) << "no error there";
}

TEST(TimelineStrip, CommandsTakeTheCurrentRowsTimeInBothMenus) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    f.Grid().SelectRow(11); // record 10, 08:04:30
    w.SGLog->SyncWithGrid();
    w.miTimeFrom->trigger();
    EXPECT_EQ(w.Filter.Time.From, At("27.03.2004 08:04:30"));
    // The range also drops the undated line, so record 10 moves up to the row right under the
    // header.
    EXPECT_EQ(f.Grid().Row(), 1u) << "the same record, now the first row";
    f.Grid().SelectRow(3); // record 12, 08:05:30
    w.pmTimeTo->trigger();
    EXPECT_EQ(w.Filter.Time.To, At("27.03.2004 08:05:30"));
    // The header and records 10, 11 and 12: both ends of the range belong to it.
    EXPECT_EQ(f.Grid().RowCount(), 4u);
    EXPECT_EQ(f.Panel(2), Ru("Фильтр:  время 08:04:30–08:05:30"));

    w.miFilter0->trigger();
    f.Grid().SelectRow(1); // the undated line
    for (QAction* item : {w.miTimeFrom, w.miTimeTo, w.pmTimeFrom, w.pmTimeTo})
        EXPECT_FALSE(item->isEnabled()) << "no time to take";
    f.Grid().SelectRow(2);
    EXPECT_TRUE(w.pmTimeFrom->isEnabled());
}

TEST(TimelineStrip, DialogEditsKeepItOpenOnABadValueAndTakeBareTimesOnTheRowsDate) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    // A row with a date must be current, since the bare times typed below take their date,
    // 27.03.2004, from it.
    f.Grid().SelectRow(60); // 08:29:30
    bool stayedOpen = false;
    QString message;
    // Set up before miFilterClick, which returns only once the dialog is closed. What the handler
    // sees is kept in outer variables and checked after that.
    WhenModal([&](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        d->edChars->setText("!");
        d->edTimeFrom->setText("08:61");
        d->butSet->click();
        stayedOpen = d->isVisible();
        message = d->lblTimeError->text();
        // The blanks around the time are ignored. Without seconds, a start means second 00 and an
        // end second 59, so 08:10 as the end still takes in a record at 08:10:30.
        d->edTimeFrom->setText(" 08:05 ");
        d->edTimeTo->setText("08:10");
        d->butSet->click();
    });
    w.miFilterClick();
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(w.Filter.Time.From, At("27.03.2004 08:05:00"));
    EXPECT_EQ(w.Filter.Time.To, At("27.03.2004 08:10:59")) << "to the end of that minute";
    EXPECT_EQ(w.Filter.FilterChars(), "!");
    EXPECT_EQ(f.Grid().RowCount(), 2u) << "the one error in the range";

    QString shownFrom, shownTo;
    WhenModal([&](QWidget* dialog) {
        auto* d = static_cast<TFormFilter*>(dialog);
        shownFrom = d->edTimeFrom->text();
        shownTo = d->edTimeTo->text();
        d->edTimeTo->setText("bad");
        d->butSet->click(); // stays open: nothing is stored
        // The refused value leaves the dialog open, so Escape has to close it or miFilterClick
        // would not return.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.miFilterClick();
    EXPECT_EQ(shownFrom, "27.03.2004 08:05:00");
    EXPECT_EQ(shownTo, "27.03.2004 08:10:59");
    EXPECT_EQ(w.Filter.Time.To, At("27.03.2004 08:10:59")) << "a bad value changes nothing";

    WhenModal([](QWidget* dialog) { static_cast<TFormFilter*>(dialog)->butClear->click(); });
    w.miFilterClick();
    EXPECT_FALSE(w.Filter.Time.IsSet()) << "the dialog's clear clears the range too";
}

TEST(TimelineStrip, DialogRefusesAReversedRangeAndEachMessageFitsTheDialog) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    f.Grid().SelectRow(60); // 08:29:30
    const struct {
        const char *from, *to;
        bool fromFocused; // the edit to mend
    } cases[] = {
        {"08:61", "", true},
        {"08:05", "8:10", false},
        {"08:10:01", "08:10:00", false},
        {"28.03.2004 00:00:00", "08:10", false},
    };
    // The cases in turn: minute 61 does not exist; the hour needs two digits; the end is one
    // second before the start; and the bare end takes the current row's date, the 27th, which puts
    // it before a start on the 28th. For a reversed range the focus goes to the end's edit.
    for (const auto& c : cases) {
        bool stayedOpen = false, fromFocused = false, fits = false;
        QString message;
        WhenModal([&](QWidget* dialog) {
            auto* d = static_cast<TFormFilter*>(dialog);
            d->edTimeFrom->setText(c.from);
            d->edTimeTo->setText(c.to);
            d->butSet->click();
            stayedOpen = d->isVisible();
            // Read while the dialog is still open, before Escape closes it.
            fromFocused = d->focusWidget() == d->edTimeFrom;
            QLabel* label = d->lblTimeError;
            message = label->text();
            // Whole, on the label's lines, and the label inside the dialog above the buttons.
            const QRect needed = label->fontMetrics().boundingRect(
                label->contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message);
            // `needed` is the room the wrapped message takes at the label's width; a text with too
            // many lines would grow past the label's rectangle and be cut off.
            fits = label->contentsRect().contains(needed) &&
                   d->rect().contains(label->geometry()) &&
                   label->geometry().bottom() < d->butSet->geometry().top();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w.miFilterClick();
        const std::string what = std::string(c.from) + " to " + c.to;
        EXPECT_TRUE(stayedOpen) << what;
        EXPECT_FALSE(message.isEmpty()) << what;
        EXPECT_TRUE(fits) << what << ": " << message.toStdString();
        EXPECT_EQ(fromFocused, c.fromFocused) << what;
        EXPECT_FALSE(w.Filter.Time.IsSet()) << what << ": nothing is taken";
    }
}

TEST(TimelineStrip, SaveFilterAndSettingsWriteTheirKeysOnlyWhileSet) {
    TUiFixture f(HourLines());
    TFormOrvLog& w = *f.Window;
    w.miFilterSave->trigger();
    w.miSaveIni->trigger();
    const std::string without = f.Dir.Read("OrvLog.ini");
    EXPECT_EQ(without.find("TimeFrom"), std::string::npos) << without;
    // The search for "Timeline" would also find TimelineHeight, so neither key may be there.
    EXPECT_EQ(without.find("Timeline"), std::string::npos) << without;

    f.Grid().SelectRow(4); // record 3, 08:01:00
    w.miTimeFrom->trigger();
    w.miTimeline->trigger();
    w.miFilterSave->trigger();
    // Both commands are needed: the range goes to the Filter section with miFilterSave, the
    // strip's state to MainWindow with miSaveIni.
    w.miSaveIni->trigger();
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(f.Dir.File("OrvLog.ini")));
    EXPECT_EQ(ini.Find("Filter", "TimeFrom"), "27.03.2004 08:01:00");
    // No end was set, so there is nothing to read back for it.
    EXPECT_EQ(ini.Find("Filter", "TimeTo"), "");
    EXPECT_EQ(ini.Find("MainWindow", "Timeline"), "1");

    // Read back at start-up: the range filters the first showing, the strip is shown.
    TFormOrvLog again(f.Dir.File("OrvLog.ini"), f.LogPath);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.Filter.Time.From, At("27.03.2004 08:01:00"));
    // Records 3 to 120 are 118 rows, and the header makes 119.
    EXPECT_EQ(again.View->Grid.RowCount(), 119u) << "records 3 to 120";
    EXPECT_TRUE(again.miTimeline->isChecked());
    EXPECT_TRUE(again.Timeline->isVisible());
}
