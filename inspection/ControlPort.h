#pragma once
// IO-board controller (minimal until the IO link lands).

#include <QObject>

class ControlPort : public QObject
{
    Q_OBJECT
public:
    explicit ControlPort(QObject* parent = nullptr);
    void InitIOThread();
    void IOSetOut(int index, int flag);
    void IOFlashOut();
    bool IOInTrigger(int pos);
    void updateThreadProtectTiming();

signals:
    void sigIOChange();
};
