#pragma once
// Collects the log lines of every thread while it lives (and restores the
// previous message handler afterwards).

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    // warningsOnly: keep only qWarning lines.
    explicit LogCapture(bool warningsOnly = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The source file of each line, in the same order.
    QStringList contexts() const;
    // Lines that contain part.
    int count(const QString& part) const;

private:
    static LogCapture*& instance();
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg);

    const bool warningsOnly_;
    mutable QMutex mutex_;
    QStringList lines_;
    QStringList files_;
    LogCapture* outer_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};
