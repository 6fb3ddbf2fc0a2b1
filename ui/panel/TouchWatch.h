#pragma once
// What the application object does with every mouse and touch event before it is
// delivered: logs touches (at most one press record a second), restarts the
// automatic logout and screen-off timers, wakes a dark screen with the first
// press (which it swallows), and, while the simulated camera stands in, turns a
// press held for five seconds into a touch-screen calibration and a restart.

#include <QObject>
#include <QString>

class QEvent;
class QTimer;
class WarnBox;

class TouchWatch : public QObject
{
    Q_OBJECT
public:
    explicit TouchWatch(QObject* parent = nullptr);

    // Looks at one event before delivery; true: swallow it.
    bool inspect(QObject* receiver, QEvent* event);
    // Stops the hold timer (pages call it when their modal dialog has closed).
    void manualStopTscTimeup();

    QTimer* tscTimer = nullptr;
    bool tscArmed = false;
    // Time of the last logged press (ms since the epoch).
    qint64 lastTouch = 0;
    // The notice shown when the hold is recognised; it stays until the restart.
    WarnBox* calibrationNotice = nullptr;

    // Camera kind of the first camera view ("simulatecamera_IID" for the simulated
    // camera). The default answers from gisUseSimulateCamera; the main window may
    // point it at its first view's camera kind.
    static QString (*firstCameraKind)();

public slots:
    // The hold timer ran out.
    void SlotTscTimeout();
};
