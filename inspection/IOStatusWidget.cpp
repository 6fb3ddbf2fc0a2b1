/*
 * Builds a child widget of zero size, which covers nothing.
 */
#include "inspection/IOStatusWidget.h"

IOStatusWidget::IOStatusWidget(QWidget* parent) : QWidget(parent)
{
    resize(0, 0);
}

