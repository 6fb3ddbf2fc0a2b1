/*
 * Shows the counts of one camera and detection pair as labels beside two hourly bar charts. The
 * constructor creates the value labels, places them in three boxes, adds the histograms and ends
 * in updateData(), which runs again each time the widget is shown. Captions are read from the
 * language table once, at construction; a refresh replaces just the numbers and the bars. Without
 * a statistics store every count reads as zero.
 */
#include "statistics/views/CameraStatisticsWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Globals.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/views/Histogram.h"
#include "statistics/views/StatisticsCaptions.h"
#include "ui/style/KitFont.h"

namespace {
constexpr int kLanOkTotal = 542;   // OK total
constexpr int kLanNgTotal = 543;   // NG total
constexpr int kLanMorning = 545;   // "Morning Shift"
constexpr int kLanNight = 546;     // "Night Shift"
constexpr int kLanTotal = 547;     // "Total"
constexpr int kLanDay = 587;       // "Total" (the day)
constexpr int kLanNgRate = 588;    // "NG rate"
const char* const kGreen = "color:#00FF00;";
const char* const kRed = "color:#FF5252;";

QList<int> morningHours()
{
    // Hours 8 to 19 inclusive, twelve entries, matching the twelve zeros hourly() falls back to.
    QList<int> h;
    for (int i = 8; i <= 19; ++i)
        h << i;
    return h;
}

QList<int> nightHours()
{
    QList<int> h;
    // The shift crosses midnight, so the hours are listed in shift order rather than counted up:
    // bar 0 is hour 20, bar 4 is hour 0 and bar 11 is hour 7.
    for (int i : {20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7})
        h << i;
    return h;
}

QFont labelFont()
{
    return KitFont("wqy-microhei", 24);
}

int count(ShiftType shift, bool ok, int camera, int detection)
{
    return gpResStatisticsParam ? gpResStatisticsParam->getCount(shift, ok, camera, detection) : 0;
}

QList<int> hourly(ShiftType shift, bool ok, int camera, int detection)
{
    if (gpResStatisticsParam)
        return gpResStatisticsParam->getRes(shift, ok, camera, detection);
    // Twelve zeros rather than an empty list: Histogram draws as many bars as its shortest list
    // has entries, so an empty one would remove the hour axis labels too.
    return QVector<int>(12, 0).toList();
}
}

QLabel* CameraStatisticsWidget::label(int row, QSize size, Qt::Alignment align)
{
    // A negative row means no caption and skips the table lookup; value() relies on this. The
    // label is a child of this widget, which therefore deletes it.
    auto* l = new QLabel(row >= 0 ? gaLanStr[row][gLan] : QString(), this);
    l->setFont(labelFont());
    l->setFixedSize(size);
    l->setAlignment(align);
    return l;
}

QLabel* CameraStatisticsWidget::value(const char* style)
{
    // The label starts empty; its number is set by updateData().
    QLabel* l = label(-1, QSize(120, 40), Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(style);
    return l;
}

CameraStatisticsWidget::CameraStatisticsWidget(int camera, int detection, QWidget* parent)
    : QWidget(parent), camera_(camera), detection_(detection)
{
    const QSize title(150, 50);
    const QSize caption(120, 40);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    // These come before the boxes because shiftBox is handed the pointers as they are at the call,
    // and the members start out null.
    morningOk = value(kGreen);
    morningNg = value(kRed);
    nightOk = value(kGreen);
    nightNg = value(kRed);
    dayTotal = value(kGreen);
    dayNg = value(kRed);
    ngRate = value(kRed);

    auto shiftBox = [&](int titleRow, QLabel* ok, QLabel* ng) {
        auto* box = new QVBoxLayout;
        box->setSpacing(5);
        box->addWidget(label(titleRow, title, Qt::AlignCenter));
        box->addWidget(label(kLanOkTotal, caption, right));
        box->addWidget(ok);
        box->addWidget(label(kLanNgTotal, caption, right));
        box->addWidget(ng);
        return box;
    };
    QVBoxLayout* morningBox = shiftBox(kLanMorning, morningOk, morningNg);
    QVBoxLayout* nightBox = shiftBox(kLanNight, nightOk, nightNg);
    auto* dayBox = new QVBoxLayout;
    dayBox->setSpacing(5);
    dayBox->addWidget(label(kLanDay, title, Qt::AlignCenter));
    dayBox->addWidget(label(kLanTotal, caption, right));
    dayBox->addWidget(dayTotal);
    dayBox->addWidget(label(kLanNgTotal, caption, right));
    dayBox->addWidget(dayNg);
    dayBox->addWidget(label(kLanNgRate, caption, right));
    dayBox->addWidget(ngRate);

    // The hours are passed only here. Later refreshes replace the counts alone, so entry i of each
    // hourly list must keep belonging to entry i of the hours.
    morningHistogram = new Histogram(this, morningHours(), hourly(Morning, true, camera, detection),
                                     hourly(Morning, false, camera, detection));
    nightHistogram = new Histogram(this, nightHours(), hourly(Night, true, camera, detection),
                                   hourly(Night, false, camera, detection));
    morningHistogram->setFixedHeight(420);
    nightHistogram->setFixedHeight(420);

    auto* grid = new QGridLayout(this);
    grid->addLayout(morningBox, 0, 0, 4, 1, Qt::AlignTop);
    grid->addLayout(nightBox, 4, 0, 4, 1, Qt::AlignTop);
    grid->addLayout(dayBox, 8, 0, 4, 1, Qt::AlignTop | Qt::AlignVCenter | Qt::AlignHCenter);
    grid->addWidget(morningHistogram, 0, 2, 7, 8, Qt::AlignTop);
    grid->addWidget(nightHistogram, 7, 2, 7, 8, Qt::AlignTop);
    // The histograms span rows 0 to 6 and 7 to 13, so row 14 is the first empty one. Its stretch
    // takes up spare height and keeps the content at the top.
    grid->setRowStretch(14, 1);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    grid->setContentsMargins(30, 10, 30, 10);

    // The boxes' labels are still blank at this point, so the first fill happens here.
    updateData();
}

void CameraStatisticsWidget::updateData()
{
    const int mOk = count(Morning, true, camera_, detection_);
    const int mNg = count(Morning, false, camera_, detection_);
    const int nOk = count(Night, true, camera_, detection_);
    const int nNg = count(Night, false, camera_, detection_);
    // The day's counts are read under their own shift value, not added up from the two shifts
    // above.
    const int dOk = count(Total, true, camera_, detection_);
    const int dNg = count(Total, false, camera_, detection_);
    morningOk->setText(QString("%1").arg(mOk));
    morningNg->setText(QString("%1").arg(mNg));
    nightOk->setText(QString("%1").arg(nOk));
    nightNg->setText(QString("%1").arg(nNg));
    // The total is OK plus NG: 95 OK and 5 NG show 100, and the rate is asked for 5 out of 100.
    // With nothing counted, ngRate() receives a total of 0.
    dayTotal->setText(QString("%1").arg(dOk + dNg));
    dayNg->setText(QString("%1").arg(dNg));
    ngRate->setText(StatisticsCaptions::ngRate(dNg, dOk + dNg));
    morningHistogram->modifyDataAxisY(hourly(Morning, true, camera_, detection_),
                                      hourly(Morning, false, camera_, detection_));
    nightHistogram->modifyDataAxisY(hourly(Night, true, camera_, detection_), hourly(Night, false, camera_, detection_));
    update();
}

void CameraStatisticsWidget::showEvent(QShowEvent* event)
{
    // Catches up on changes made while the widget was hidden, since CamereaTabWidget::updateData()
    // refreshes just the current tab.
    updateData();
    QWidget::showEvent(event);
}
