#include "ui/editors/TemperatureStatisticsWidget.h"

#include <QGridLayout>
#include <QTimer>

#include <cmath>
#include <limits>

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/params/WizardPara.h"
#include "ui/boxes/WarnBox.h"
#include "ui/editors/EditTempBox.h"
#include "ui/style/KitFont.h"

namespace {
// Tenths of a degree (multiplied in float, so 80.1 gives 801), truncated toward
// zero; a reading that is not a number gives 0 and one beyond int's range stops
// at its end.
int tenths(float degrees)
{
    const double v = std::trunc(double(degrees * 10.0f));
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

// "Temperature 1".."Temperature 8" in the operator's language ("温度1" in Chinese).
QString zoneName(int zone)
{
    const QString word = gaLanStr[597][gLan];
    const bool spaced = !word.isEmpty() && word.back().script() == QChar::Script_Latin;
    return word + (spaced ? " " : "") + QString::number(zone + 1);
}
}

TemperatureStatisticsWidget::TemperatureStatisticsWidget(QWidget* parent) : QWidget(parent)
{
    const QFont font = KitFont("wqy-microhei", 32);
    auto* grid = new QGridLayout(this);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(5, 1);
    grid->setContentsMargins(10, 10, 10, 10);
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 4; ++r) {
            const int z = 4 * c + r;
            auto* cell = new EditTempBox(0, 1000, 0, 1000, this, zoneName(z),
                                         QString::fromUtf8("℃"), 2, 10);
            cell->setFixedSize(360, 50);
            cell->setFont(font);
            grid->addWidget(cell, r + 1, c, Qt::AlignCenter);
            cells_[z] = cell;
        }
    }
    loadBounds();
}

void TemperatureStatisticsWidget::loadBounds()
{
    if (!gpWPara)
        return;
    for (int z = 0; z < kZones; ++z)
        cells_[z]->setValueRange(gpWPara->tempStatMin[z], gpWPara->tempStatMax[z]);
}

void TemperatureStatisticsWidget::updateTemp(float* values)
{
    for (int z = 0; z < kZones; ++z)
        cells_[z]->setValue(tenths(values[z]));
    clacTemp(values);
}

void TemperatureStatisticsWidget::clacTemp(float* values)
{
    lowest_ = 999999;
    highest_ = 0;
    for (int z = 0; z < kZones; ++z) {
        lowest_ = std::min(lowest_, values[z]);
        highest_ = std::max(highest_, values[z]);
    }
}

bool TemperatureStatisticsWidget::judgeTemperature() const
{
    for (EditTempBox* cell : cells_)
        if (!cell->judgeValue())
            return true;
    return false;
}

void TemperatureStatisticsWidget::showEvent(QShowEvent* event)
{
    loadBounds();
    QWidget::showEvent(event);
}

void TemperatureStatisticsWidget::hideEvent(QHideEvent* event)
{
    if (gpWPara) {
        for (int z = 0; z < kZones; ++z) {
            gpWPara->tempStatMin[z] = cells_[z]->getMinValue();
            gpWPara->tempStatMax[z] = cells_[z]->getMaxValue();
        }
        if (!gpWPara->SaveDatatoFile()) {
            // not stored: the operator is told and gets the page back with the bounds entered
            if (gpWarnBox)
                gpWarnBox->execText(gaLanStr[kSaveFailedRow][gLan]);
            QTimer::singleShot(0, this, [this] {
                window()->show();
                show();
            });
        }
    }
    QWidget::hideEvent(event);
}
