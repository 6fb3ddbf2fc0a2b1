#include "ui/dialogs/CComp_DiaWait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <exception>

CComp_DiaWait::CComp_DiaWait(std::function<void()> fn, QWidget* parent) : QDialog(parent), fn_(std::move(fn))
{
    setFixedSize(64, 64);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap("./images/wait.png"));
    auto* layout = new QHBoxLayout(this);
    layout->setMargin(0);
    layout->addWidget(picture);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    future_ = QtConcurrent::run(QThreadPool::globalInstance(), [this] { work(); });
}

CComp_DiaWait::~CComp_DiaWait()
{
    future_.waitForFinished();
}

void CComp_DiaWait::work()
{
    // Give the caller's exec() time to start its event loop.
    QThread::msleep(100);
    try {
        if (fn_)
            fn_();
    } catch (const std::exception& e) {
        error_ = QString::fromLocal8Bit(e.what());
        failed_ = true;
    } catch (...) {
        error_ = QStringLiteral("unknown exception");
        failed_ = true;
    }
    QMetaObject::invokeMethod(this, "finish", Qt::QueuedConnection);
}

void CComp_DiaWait::finish()
{
    finished_ = true;
    if (failed_) {
        qCritical() << "wait dialog: the work ended with an exception:" << error_;
        done(QDialog::Rejected);
    } else {
        accept();
    }
}

void CComp_DiaWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The work may have ended before exec() showed the dialog: end it at once.
    if (finished_)
        QTimer::singleShot(0, this, [this] { done(failed_ ? QDialog::Rejected : QDialog::Accepted); });
}
