#include "ui/editors/EditDateTime.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "ui/style/KitFont.h"

namespace {
QString arrowSheet(const char* cls)
{
    return QString("%2::up-button{subcontrol-origin:border;subcontrol-position:right;"
                   "image: url(./images/right.png);width: %1px;height: %1px;}"
                   "%2::down-button {subcontrol-origin:border;subcontrol-position:left;"
                   "image: url(./images/left.png);width: %1px;height: %1px;}")
        .arg(60)
        .arg(QLatin1String(cls));
}
}

EditDateTime::EditDateTime(const QString& title, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(80);
    const QFont font = KitFont("wenquanyi", 30);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::yellow);

    auto* grid = new QGridLayout(this);

    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(font);
    titleLabel_->setPalette(pal);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    chosen_ = Clock::now();

    date_ = new QDateEdit(this);
    date_->setDisplayFormat("yyyy-MM-dd");
    date_->setFont(font);
    date_->setFixedSize(330, 60);
    date_->setAlignment(Qt::AlignCenter);
    date_->setStyleSheet(arrowSheet("QDateEdit"));

    time_ = new QTimeEdit(this);
    time_->setDisplayFormat("HH:mm:ss");
    time_->setFont(font);
    time_->setFixedSize(330, 60);
    time_->setAlignment(Qt::AlignCenter);
    time_->setStyleSheet(arrowSheet("QTimeEdit"));

    grid->addWidget(titleLabel_, 0, 0);
    grid->addWidget(date_, 0, 1);
    grid->addWidget(time_, 0, 2);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void EditDateTime::ShowDateTime()
{
    const QDateTime now = Clock::now();
    date_->setDate(now.date());
    time_->setTime(now.time());
}

void EditDateTime::setSysDateTime()
{
    chosen_.setDate(date_->date());
    chosen_.setTime(time_->time());
    const QString s = chosen_.toString("yyyy-MM-dd hh:mm:ss");
    // The outcome of either command is not examined: the clock is set or it is not.
    DeviceGate::runProgram("date", {"-s", s}, nullptr, 3000);
    DeviceGate::runProgram("hwclock", {"--systohc"}, nullptr, 3000);
}
