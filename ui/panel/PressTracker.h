#pragma once
// Watches every press and touch of the application before it is delivered: whether
// a finger (or mouse button) is down now, when the last one lifted, and which
// window the last press went to. The boxes open in that window; the cycle waits
// for the finger to lift (and for what the tap did to stand on screen) before it
// changes what is under it. One instance, made on first use, filters qApp; time
// is the monitor's monotonic clock.

#include <QObject>
#include <QPointer>

class QWidget;

class PressTracker : public QObject
{
    Q_OBJECT
public:
    static PressTracker& instance();

    // A press or touch is down and not yet released (as the platform still reports it).
    bool pressing() const;
    // How long ago the last press ended (ms); -1 before the first.
    qint64 sinceEndMs() const;
    // The top-level window of the newest press; null before the first or once it is gone.
    QWidget* lastWindow() const { return lastWindow_; }

    // Forgets the state (tests start from nobody touching).
    void reset();

signals:
    // The press has ended; queued, so the pressed control has handled its release first.
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PressTracker();
    void pressed(QObject* receiver);
    void ended();

    bool pressing_ = false;
    qint64 endedMs_ = -1;   // Clock::monotonicMs() when the last press ended
    QPointer<QWidget> lastWindow_;
};
