#pragma once
// What the server link reads of the main window: its two states for the
// heartbeat and a picture of the whole window for the video feed. The main
// window installs itself here at start-up; null without a window.

#include <QImage>

class MonitorScreen
{
public:
    // The screen in use, or null.
    static inline MonitorScreen* instance = nullptr;

    // 0 live view, 1 the last step's OK result shown, 2 the NG alarm view shown,
    // 3 the operator adjusting regions.
    virtual int resultViewState() const = 0;
    // 1 detecting, 2 template training, 3 detection stopped.
    virtual int runState() const = 0;
    // The whole window as rendered (GUI thread only).
    virtual QImage grabScreen() = 0;

protected:
    ~MonitorScreen() = default;
};
