#include "settings/HelpWidget.h"

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent) {}

