#include <gtest/gtest.h>

#include "statistics/views/HistogramGeometry.h"

namespace {
constexpr int kW = 1000;
constexpr int kH = 420;
}

TEST(HistogramGeometry, AllZeroCountsStandOnTheAxisWithTheirNumbersJustAboveIt)
{
    const QList<int> zeros = QVector<int>(12, 0).toList();
    const int top = HistogramGeometry::topValue(zeros, zeros);
    EXPECT_EQ(top, 0);
    const HistogramGeometry g(kW, kH, 12, top);
    EXPECT_EQ(g.scale(), 0.0f);
    for (int i = 0; i < 12; ++i) {
        const HistogramBar b = g.bar(i, 0, 0);
        EXPECT_EQ(b.okBar.height(), 0) << i;
        EXPECT_EQ(b.ngBar.height(), 0) << i;
        // 20 high, ending on the X axis (H - 20)
        EXPECT_EQ(b.okValueBox, QRect(b.okBar.x(), kH - 40, b.okBar.width(), 20)) << i;
        EXPECT_EQ(b.ngValueBox.top(), kH - 40) << i;
        EXPECT_EQ(b.okValueBox.bottom() + 1, g.xAxis().y1()) << i;
    }
    EXPECT_EQ(HistogramGeometry::topValue({}, {}), 0);
}

TEST(HistogramGeometry, TwelveHoursShareTheWidthInThirteenSlots)
{
    const HistogramGeometry g(kW, kH, 12, 10);
    const int s = (kW - 40) / 13;
    EXPECT_EQ(g.slotWidth(), s);
    EXPECT_EQ(g.bar(0, 0, 0).centre, s + 20);
    EXPECT_EQ(g.bar(11, 0, 0).centre, 12 * s + 20);
    EXPECT_EQ(g.xAxis(), QLine(0, kH - 20, kW, kH - 20));
    EXPECT_EQ(g.yAxis(), QLine(20, 40, 20, kH));

    // Each pair fills its slot: OK on the left half, NG on the right half.
    const HistogramBar b = g.bar(3, 10, 5);
    const int x = 4 * s + 20;
    EXPECT_EQ(b.tick, QLine(x, kH - 30, x, kH - 20));
    EXPECT_EQ(b.hourBox, QRect(int(x - s * 0.5f), kH - 20, s, 20));
    EXPECT_EQ(b.okBar.left(), int(x - s * 0.5f));
    EXPECT_EQ(b.ngBar.left(), x);
    EXPECT_EQ(b.okBar.width(), int(s * 0.5f));
}

TEST(HistogramGeometry, BarsScaleToTheTopCountAndCarryTheirNumbersInside)
{
    const QList<int> ok{0, 40, 3};
    const QList<int> ng{0, 10, 80};
    const int top = HistogramGeometry::topValue(ok, ng);
    ASSERT_EQ(top, 80);
    const HistogramGeometry g(kW, kH, 3, top);
    EXPECT_FLOAT_EQ(g.scale(), float(kH - 60) / 80.0f);

    // The tallest bar reaches 40 px below the top edge, its number inside its top.
    const HistogramBar tall = g.bar(2, ok[2], ng[2]);
    EXPECT_EQ(tall.ngBar.height(), kH - 60);
    EXPECT_EQ(tall.ngBar.top(), 40);
    EXPECT_EQ(tall.ngBar.bottom() + 1, kH - 20);
    EXPECT_EQ(tall.ngValueBox.top(), 40);
    // A bar lower than its number: the number sits just above the axis.
    EXPECT_EQ(tall.okBar.height(), int(3 * g.scale()));
    EXPECT_EQ(tall.okValueBox.top(), kH - 40);
    const HistogramBar half = g.bar(1, ok[1], ng[1]);
    EXPECT_EQ(half.okBar.height(), (kH - 60) / 2);
    EXPECT_EQ(half.okValueBox.top(), half.okBar.top());
}

TEST(HistogramGeometry, LegendAtTheTopRightWithRoomForItsCaptions)
{
    const HistogramGeometry g(kW, kH, 12, 1);
    const int h = int(g.slotWidth() * 0.5f);
    // short captions: boxes of 100 px
    const HistogramGeometry::Legend a = g.legend(60, 80);
    EXPECT_EQ(a.okBox, QRect(kW - 140, 5, 100, 30));
    EXPECT_EQ(a.okSwatch, QRect(kW - 145 - h, 5, h, 30));
    EXPECT_EQ(a.ngBox, QRect(kW - 255 - h, 5, 100, 30));
    EXPECT_EQ(a.ngSwatch, QRect(kW - 260 - 2 * h, 5, h, 30));
    // long captions ("Number of qualified"): no box, swatch or caption overlaps another
    const HistogramGeometry::Legend b = g.legend(150, 140);
    EXPECT_EQ(b.okBox.right(), kW - 41);
    EXPECT_EQ(b.okBox.width(), 150);
    EXPECT_EQ(b.ngBox.width(), 140);
    const QRect order[4] = {b.ngSwatch, b.ngBox, b.okSwatch, b.okBox};
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_LT(order[i].right(), order[i + 1].left()) << i;
    EXPECT_GE(b.ngSwatch.left(), 0);
}
