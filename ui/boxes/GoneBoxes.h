#pragma once
// Where boxes stood a moment ago, worked out without a window. A box that goes
// from a place (it closes, moves or gets smaller) leaves the operator's finger
// aimed at it: a tap that lands there within the hold is meant for the box, not
// for the page that now shows under it. The hold is short after the operator's
// own tap on the box (a finger that bounces, a second tap) and longer when the
// box went by itself (a notice whose fault ended): the operator was still
// reading it and reaching for its button.

#include <QPoint>
#include <QRect>
#include <QVector>

class GoneBoxes
{
public:
    // After the operator's tap on the box, as long as a page that has just come
    // takes no touch (TapGuard).
    static constexpr int kAfterTapMs = 500;
    // After a box that went by itself: the tap aimed at it came about 2 s late on the panel.
    static constexpr int kByItselfMs = 3000;

    // The box stood on area (screen coordinates) until nowMs; byTap: the operator's
    // tap on it (or on the keypad that served it) made it go.
    void left(const QRect& area, qint64 nowMs, bool byTap);
    // Whether a tap at the screen point at nowMs lands where a box stood within its hold.
    bool holds(QPoint at, qint64 nowMs) const;
    // How long ago the box whose hold covers at went (for the log); -1 when none does.
    qint64 sinceMs(QPoint at, qint64 nowMs) const;
    // Whether any place holds taps at nowMs.
    bool holdsAnywhere(qint64 nowMs) const;
    void clear() { places_.clear(); }

private:
    struct Place
    {
        QRect area;
        qint64 goneMs = 0;
        int holdMs = 0;
    };
    QVector<Place> places_;
};
