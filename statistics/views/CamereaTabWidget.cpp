/*
 * Builds the detection tabs of one camera and refreshes the current one on request.
 */
#include "statistics/views/CamereaTabWidget.h"

#include <algorithm>

#include "app/Globals.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/views/CameraStatisticsWidget.h"
#include "statistics/views/StatisticsCaptions.h"

CamereaTabWidget::CamereaTabWidget(int camera, QWidget* parent) : QTabWidget(parent), camera_(camera)
{
    const int steps = std::clamp(gDNum, 0, int(kMaxStep));
    const int machineType = StatisticsCaptions::machineType();
    // The bound is inclusive because tab 0 holds the sum: 3 steps give 4 tabs.
    for (int i = 0; i <= steps; ++i) {
        auto* tab = new CameraStatisticsWidget(camera, i == 0 ? ResStatisticsParam::kSum : i - 1, this);
        detections.append(tab);
        addTab(tab, StatisticsCaptions::detectionTab(machineType, i));
    }
}

void CamereaTabWidget::updateData()
{
    // The other tabs reload in their own showEvent when selected.
    if (auto* tab = qobject_cast<CameraStatisticsWidget*>(currentWidget()))
        tab->updateData();
}
