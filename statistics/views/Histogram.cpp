/*
 * Paints paired OK and NG bars per hour with a legend. Each change of the data goes through
 * recount(), which renews the bar count and the axis maximum, and then requests a repaint.
 * paintEvent() takes all positions from a HistogramGeometry built for the current size.
 */
#include "statistics/views/Histogram.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/Globals.h"
#include "statistics/views/HistogramGeometry.h"
#include "ui/style/KitFont.h"

namespace {
constexpr int kLanQualified = 589;  // "Number of qualified"
constexpr int kLanAnomaly = 590;    // "Number of anomaly"
const QColor kOkColour(0, 255, 0, 200);
const QColor kNgColour(255, 0, 0, 200);
}

Histogram::Histogram(QWidget* parent, QList<int> hours, QList<int> ok, QList<int> ng)
    : QWidget(parent), ok_(std::move(ok)), ng_(std::move(ng)), hours_(std::move(hours))
{
    recount();
}

Histogram::Histogram(QWidget* parent) : QWidget(parent) {}

void Histogram::recount()
{
    // The shortest list sets the number of bars, so the at(i) calls in paintEvent() stay in range
    // when lists differ in length: 12, 12 and 10 entries draw 10 bars.
    barCount_ = std::min({ok_.size(), ng_.size(), hours_.size()});
    clcMaxY();
}

void Histogram::clcMaxY() { maxY_ = HistogramGeometry::topValue(ok_, ng_); }

bool Histogram::modifyDataAxisY(QList<int> ok, QList<int> ng)
{
    ok_ = std::move(ok);
    ng_ = std::move(ng);
    recount();
    update();
    return true;
}

bool Histogram::modifyDataAxisY1(QList<int> ok)
{
    // The NG list stays as it is, but the bar count and the shared maximum depend on both lists
    // and are worked out again.
    ok_ = std::move(ok);
    recount();
    update();
    return true;
}

bool Histogram::modifyDataAxisY2(QList<int> ng)
{
    ng_ = std::move(ng);
    recount();
    update();
    return true;
}

bool Histogram::modifydata(QMap<int, int>)
{
    barCount_ = 0;
    update();
    return true;
}

void Histogram::paintEvent(QPaintEvent*)
{
    // Built anew on each paint, so a resize needs no handling of its own.
    const HistogramGeometry g(width(), height(), barCount_, maxY_);
    QPainter p(this);
    p.setPen(Qt::white);
    p.setFont(KitFont("wqy-microhei", 18));
    p.drawLine(g.xAxis());
    p.drawLine(g.yAxis());

    for (int i = 0; i < barCount_; ++i) {
        const HistogramBar b = g.bar(i, ok_.at(i), ng_.at(i));
        p.drawLine(b.tick);
        p.drawText(b.hourBox, Qt::AlignCenter, QString::number(hours_.at(i)));
        p.fillRect(b.okBar, kOkColour);
        p.drawText(b.okValueBox, Qt::AlignCenter, QString::number(ok_.at(i)));
        p.fillRect(b.ngBar, kNgColour);
        p.drawText(b.ngValueBox, Qt::AlignCenter, QString::number(ng_.at(i)));
    }

    QFont legend = KitFont("wqy-microhei", 20);
    p.setFont(legend);
    // Looked up on each paint, so a change of gLan shows at the next repaint.
    const QString okCaption = gaLanStr[kLanQualified][gLan];
    const QString ngCaption = gaLanStr[kLanAnomaly][gLan];
    const QFontMetrics fm(legend);
    // The captions are measured in the font they are drawn with, so the legend boxes follow the
    // length of the translated text.
    const HistogramGeometry::Legend l = g.legend(fm.horizontalAdvance(okCaption), fm.horizontalAdvance(ngCaption));
    p.fillRect(l.okSwatch, kOkColour);
    p.fillRect(l.ngSwatch, kNgColour);
    p.drawText(l.okBox, Qt::AlignCenter, okCaption);
    p.drawText(l.ngBox, Qt::AlignCenter, ngCaption);
}
