#include "settings/CustomIONameWidget.h"

CustomIONameWidget::CustomIONameWidget(QWidget* parent) : QWidget(parent) {}
void CustomIONameWidget::init() {}
