#include "ui/controls/CComp_LabStatus.h"

#include <QMovie>

#include "ui/style/KitResources.h"

CComp_LabStatus::CComp_LabStatus(QWidget* parent) : QLabel(parent)
{
    initKitResources();
    setFixedSize(35, 35);
    busy_ = new QMovie(":/wait.gif", QByteArray(), this);
    success_ = QPixmap(":/right.png");
    error_ = QPixmap(":/error.png");
    setStatus(STATUS_WAIT);
}

void CComp_LabStatus::setStatus(STATUS status)
{
    switch (status) {
    case STATUS_WAIT:
        setMovie(busy_);
        busy_->start();
        break;
    case STATUS_ERROR:
        busy_->stop();
        setPixmap(error_);
        break;
    case STATUS_OK:
        busy_->stop();
        setPixmap(success_);
        break;
    default:   // another value: the picture and the status stay
        show();
        return;
    }
    status_ = status;
    show();
}
