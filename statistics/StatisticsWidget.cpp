#include "statistics/StatisticsWidget.h"

#include "app/Globals.h"
#include "statistics/ResStatisticsParam.h"

StatisticsWidget* StatisticsWidget::instance = nullptr;

StatisticsWidget::StatisticsWidget(QWidget* parent) : QWidget(parent) {}

void StatisticsWidget::updateList()
{
    liveDayShown = true;
    if (gpResStatisticsParam)
        gpResStatisticsParam->setFindCount();
}

void StatisticsWidget::checkUpdate()
{
    if (liveDayShown && gpResStatisticsParam)
        gpResStatisticsParam->setFindCount();
}

void StatisticsWidget::SlotConfirm() { hide(); }

void StatisticsWidget::UpdateRecord(QListWidgetItem*) {}

void StatisticsWidget::SlotExportData() {}
