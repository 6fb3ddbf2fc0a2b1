#pragma once
// Where the screen changed a moment ago, worked out without a window. A box,
// panel or view that goes from a place or comes onto it leaves the operator's
// finger aimed at what stood there before: a tap that lands there within the
// hold is meant for that, not for what shows now, whatever made the change.
//
// The hold is short only where a box went under the finger that closed it (the
// operator's tap on the box itself: a finger that bounces, a second tap). Every
// other change holds the place for the whole moment: a box closed by a tap on
// another window (its keypad) or by itself, a view that arrived by itself (the
// alarm view), a panel that went with an answer the operator could not foresee
// (the alarm cleared by "Re-detected"). The operator's next tap there comes from
// habit, from reading or in the rhythm of the taps before: on the panel it came
// up to about 2 s late.

#include <QPoint>
#include <QRect>
#include <QVector>

class ChangedPlaces
{
public:
    // After the operator's tap on the box itself.
    static constexpr int kOwnTapMs = 500;
    // After any other change.
    static constexpr int kMomentMs = 3000;

    // What stood on area (screen coordinates) went, or something came onto it, at
    // nowMs; ownTap: a box that went under the operator's tap on it.
    void changed(const QRect& area, qint64 nowMs, bool ownTap);
    // Whether a tap at the screen point at nowMs lands where the screen changed within its hold.
    bool holds(QPoint at, qint64 nowMs) const;
    // How long ago the change whose hold covers at came (for the log); -1 when none does.
    qint64 sinceMs(QPoint at, qint64 nowMs) const;
    // Whether any place holds taps at nowMs.
    bool holdsAnywhere(qint64 nowMs) const;
    void clear() { places_.clear(); }

private:
    struct Place
    {
        QRect area;
        qint64 changedMs = 0;
        int holdMs = 0;
    };
    QVector<Place> places_;
};
