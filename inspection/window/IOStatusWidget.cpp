#include "inspection/window/IOStatusWidget.h"

IOStatusWidget::IOStatusWidget(QWidget* parent) : QWidget(parent)
{
    resize(0, 0);
}

