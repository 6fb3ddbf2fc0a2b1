#pragma once
// The program's application object: every event passes its touch watch before
// delivery (see TouchWatch).

#include <QApplication>

#include "ui/panel/TouchWatch.h"

class MApplication : public QApplication
{
public:
    MApplication(int& argc, char** argv);
    ~MApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
    // Stops the five-second hold timer of the touch-screen calibration.
    void manualStopTscTimeup();

    TouchWatch* touchWatch() { return &watch_; }

    static MApplication* _instance;

private:
    TouchWatch watch_;
};
