#include "settings/IOWidget.h"

IOWidget::IOWidget(QWidget* parent) : QWidget(parent)
{
    hide();
}
