#pragma once
// Where the statistics bar chart draws its axes, bar pairs, numbers and legend,
// for a chart of a given size and data; plain values, so the layout can be
// checked without painting.

#include <QLine>
#include <QList>
#include <QRect>

// One hour of the chart: its tick, hour label and the OK and NG bars with their
// numbers.
struct HistogramBar
{
    int centre = 0;  // x of the pair's centre
    QLine tick;
    QRect hourBox;
    QRect okBar;
    QRect okValueBox;
    QRect ngBar;
    QRect ngValueBox;
};

class HistogramGeometry
{
public:
    // A chart of width x height pixels with barCount hours whose largest count is top.
    HistogramGeometry(int width, int height, int barCount, int top);

    // The largest of all OK and NG counts, 0 when all are 0 or there are none.
    static int topValue(const QList<int>& ok, const QList<int>& ng);

    // Pixels per count: (height - 60) / top, or 0 when top is 0.
    float scale() const { return scale_; }
    // Width of one hour's slot: (width - 40) / (barCount + 1), whole pixels.
    int slotWidth() const { return slot_; }

    QLine xAxis() const;
    QLine yAxis() const;
    // Hour i (0-based) with its OK and NG counts.
    HistogramBar bar(int i, int ok, int ng) const;

    // Legend at the top right: the caption box and the colour swatch of the OK and
    // NG counts, each swatch left of its caption, the OK pair ending 40 px before
    // the right edge and the NG pair left of it. A caption box is 100 px wide, or
    // as wide as its caption (okText, ngText: widths in pixels) when that is wider.
    struct Legend
    {
        QRect okBox;
        QRect okSwatch;
        QRect ngBox;
        QRect ngSwatch;
    };
    Legend legend(int okText, int ngText) const;

private:
    // A bar standing on the X axis with its left edge at left, and the box of
    // its number (inside the bar's top, or just above the axis when too low).
    void place(float left, int count, QRect& barRect, QRect& valueBox) const;

    int w_;
    int h_;
    float scale_ = 0;
    int slot_ = 0;
    float half_ = 0;
};
