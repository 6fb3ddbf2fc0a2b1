#pragma once
// Drops the taps meant for a box that has gone. Every box tells where it stood
// when it goes from there (it closes, moves or gets smaller); a press that lands
// there within the hold (GoneBoxes: short after the operator's own tap on the box,
// longer when the box went by itself) is dropped with the release that ends it,
// so it never answers the page that now shows under it. A press on a box that
// stands there now (the next question, the notice itself) or on the keypad that
// serves it is let through: that is what the operator sees under the finger.
// One instance, made with the first box, filters qApp; time is the monitor's
// monotonic clock.

#include <QObject>
#include <QPoint>
#include <QRect>

#include "ui/boxes/GoneBoxes.h"
#include "ui/panel/DroppedPress.h"

class BoxTapGuard : public QObject
{
    Q_OBJECT
public:
    static BoxTapGuard& instance();

    // A box left area (screen coordinates) now; whether by the operator's tap
    // is known from the touch under way.
    void left(const QRect& area);
    // Whether a press at the screen point would be dropped now (unless it meets a box).
    bool holds(QPoint at) const;
    // Whether the place of any box that went holds taps now.
    bool holdsAnywhere() const;
    // Forgets every place (tests start from a quiet screen).
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BoxTapGuard();
    // The touch on a box or on a keypad is being handled, until the events queued now have run.
    void touching();

    GoneBoxes places_;
    bool touching_ = false;
    quint64 touchSerial_ = 0;
    DroppedPress dropped_;
};
