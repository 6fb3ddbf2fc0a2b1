#include "ui/dialogs/SplashFrameInit.h"

#include <QApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

QString SplashFrameInit::barSheet()
{
    return QStringLiteral(
        "QProgressBar{font-size:18px;text-align: center;background-color: white;}"
        "QProgressBar::chunk:enabled {border-radius: 2px; background: #3498DB;}"
        "QLabel{font-size:20px;color:white;}"
        "QPushButton{outline:0px;border:none;font-size:18px;height:40px;width:80px;color:white;"
        "background-color:#E91E63;}"
        "QPushButton:hover{background-color:#FFC107;}QPushButton:!hover{background-color:#E91E63;}");
}

SplashFrameInit::SplashFrameInit() : QSplashScreen(QPixmap())
{
    bar_ = new QProgressBar(this);
    bar_->setFixedSize(300, 30);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setStyleSheet(barSheet());
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(bar_);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    show();
    QApplication::processEvents();
}

void SplashFrameInit::flush()
{
    show();
    QApplication::processEvents();
    QThread::msleep(100);
}

void SplashFrameInit::flushstep(int p)
{
    showProgress(qMax<qint64>(progress_, qBound(0, p, 100)));
}

void SplashFrameInit::flushstep_plus(int d)
{
    showProgress(qint64(progress_) + d);
}

void SplashFrameInit::showProgress(qint64 p)
{
    progress_ = int(qBound<qint64>(0, p, 100));
    bar_->setValue(progress_);
    flush();
}
