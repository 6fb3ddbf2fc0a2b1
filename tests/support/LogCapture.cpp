#include "tests/support/LogCapture.h"

namespace {
// Orders a capture's start and end with the handler, which runs on whichever
// thread logs: no line goes to a capture that has ended.
QMutex gCaptureMutex;
}

LogCapture::LogCapture(bool warningsOnly) : warningsOnly_(warningsOnly)
{
    {
        QMutexLocker lock(&gCaptureMutex);
        outer_ = instance();
        instance() = this;
    }
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&gCaptureMutex);
    instance() = outer_;
}

// The copies handed out are detached under the lock: the list the handler
// appends to on another thread is never shared with the reader.
QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex_);
    QStringList copy = lines_;
    copy.detach();
    return copy;
}

QStringList LogCapture::contexts() const
{
    QMutexLocker lock(&mutex_);
    QStringList copy = files_;
    copy.detach();
    return copy;
}

int LogCapture::count(const QString& part) const
{
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const QString& line : lines_)
        n += line.contains(part);
    return n;
}

LogCapture*& LogCapture::instance()
{
    static LogCapture* p = nullptr;
    return p;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    QMutexLocker captures(&gCaptureMutex);
    LogCapture* self = instance();
    if (!self || (self->warningsOnly_ && type != QtWarningMsg))
        return;
    QMutexLocker lock(&self->mutex_);
    self->lines_ << msg;
    self->files_ << QString::fromLatin1(ctx.file ? ctx.file : "");
}
