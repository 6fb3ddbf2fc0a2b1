#include "inspection/window/IndexButton.h"

#include <QTimer>

IndexButton::IndexButton(QWidget* parent) : QWidget(parent)
{
    resize(0, 0);
    hideTimer = new QTimer(this);
    connect(hideTimer, SIGNAL(timeout()), this, SLOT(SlotShowHideTimeout()));
}

void IndexButton::checkShowHide() {}

void IndexButton::SlotShowHideTimeout() { hideTimer->stop(); }
