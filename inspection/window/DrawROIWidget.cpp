#include "inspection/window/DrawROIWidget.h"

DrawROIWidget::DrawROIWidget(QWidget* parent) : QWidget(parent) {}

void DrawROIWidget::Reset(bool) {}
void DrawROIWidget::Restart() {}
void DrawROIWidget::SlotReCheck() {}
void DrawROIWidget::setSource(int) {}
void DrawROIWidget::SlotDrawPloygn() {}
void DrawROIWidget::SlotTempDeleteAll() {}
