#include "statistics/views/HistogramGeometry.h"

#include <algorithm>

HistogramGeometry::HistogramGeometry(int width, int height, int barCount, int top) : w_(width), h_(height)
{
    scale_ = top > 0 ? float(height - 60) / float(top) : 0.0f;
    slot_ = (width - 40) / (std::max(barCount, 0) + 1);
    half_ = float(slot_) * 0.5f;
}

int HistogramGeometry::topValue(const QList<int>& ok, const QList<int>& ng)
{
    int top = 0;
    for (int v : ok)
        top = std::max(top, v);
    for (int v : ng)
        top = std::max(top, v);
    return top;
}

QLine HistogramGeometry::xAxis() const { return QLine(0, h_ - 20, w_, h_ - 20); }

QLine HistogramGeometry::yAxis() const { return QLine(20, 40, 20, h_); }

void HistogramGeometry::place(float left, int count, QRect& barRect, QRect& valueBox) const
{
    const float height = float(count) * scale_;
    const float top = float(h_) - height - 20.0f;
    barRect = QRect(int(left), int(top), int(half_), int(height));
    const int valueTop = std::min(int(top), h_ - 40);
    valueBox = QRect(int(left), valueTop, int(half_), 20);
}

HistogramBar HistogramGeometry::bar(int i, int ok, int ng) const
{
    HistogramBar b;
    b.centre = (i + 1) * slot_ + 20;
    const float x = float(b.centre);
    b.tick = QLine(b.centre, h_ - 30, b.centre, h_ - 20);
    b.hourBox = QRect(int(x - half_), h_ - 20, slot_, 20);
    place(x - half_, ok, b.okBar, b.okValueBox);
    place(x, ng, b.ngBar, b.ngValueBox);
    return b;
}

HistogramGeometry::Legend HistogramGeometry::legend(int okText, int ngText) const
{
    const int swatch = int(half_);
    Legend l;
    const int okWidth = std::max(100, okText);
    l.okBox = QRect(w_ - 40 - okWidth, 5, okWidth, 30);
    l.okSwatch = QRect(l.okBox.left() - 5 - swatch, 5, swatch, 30);
    const int ngWidth = std::max(100, ngText);
    l.ngBox = QRect(l.okSwatch.left() - 10 - ngWidth, 5, ngWidth, 30);
    l.ngSwatch = QRect(l.ngBox.left() - 5 - swatch, 5, swatch, 30);
    return l;
}
