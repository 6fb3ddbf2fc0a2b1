#pragma once
// 64 x 64 translucent busy dialog: building it starts the work function on the Qt
// global thread pool; the caller's exec() returns once the work has ended
// (Accepted), or when it ended with an exception (Rejected; failed() and
// errorText() tell what happened). The destructor waits for the work.

#include <QDialog>
#include <QFuture>
#include <QString>
#include <atomic>
#include <functional>

class CComp_DiaWait : public QDialog
{
    Q_OBJECT
public:
    CComp_DiaWait(std::function<void()> fn, QWidget* parent);
    ~CComp_DiaWait() override;

    bool failed() const { return failed_; }
    QString errorText() const { return error_; }

public slots:
    void finish();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void work();

    std::function<void()> fn_;
    QFuture<void> future_;
    std::atomic<bool> failed_{false};
    QString error_;  // written by the task before finish() is queued
    bool finished_ = false;
};
