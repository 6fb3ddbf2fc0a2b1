#pragma once
// A tap is taken only by what the operator saw when the finger came down. Where
// a box, panel or view went from or came onto a moment ago, a press is dropped
// with the release that ends it (ChangedPlaces: a short hold where a box went
// under the operator's own tap on it, the whole moment after any other change),
// so it never answers what shows there now. Every box tells where it stood when
// it goes from there (it closes, moves or gets smaller); the main window tells
// the places the alarm view changes when it comes and when it goes.
//
// A press on a box that stands there now (the next question, the notice itself)
// or on the keypad that serves it is let through: that is what the operator sees
// under the finger. One instance, made with the first box, filters qApp; time is
// the monitor's monotonic clock.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "ui/panel/ChangedPlaces.h"
#include "ui/panel/DroppedPress.h"

class QWidget;

class TapGuard : public QObject
{
    Q_OBJECT
public:
    static TapGuard& instance();

    // Box left area (screen coordinates) now; whether by the operator's tap on the
    // box itself is known from the touch under way.
    void boxLeft(const QRect& area, const QWidget* box);
    // A panel or view went from area or came onto it now, whatever made it.
    void changed(const QRect& area);
    // Whether a press at the screen point would be dropped now (unless it meets a box).
    bool holds(QPoint at) const;
    // Whether any place holds taps now.
    bool holdsAnywhere() const;
    // Forgets every place (tests start from a quiet screen).
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TapGuard();
    // The touch on widget (of a box or a keypad) is being handled, until the events queued now have run.
    void touching(QWidget* widget);

    ChangedPlaces places_;
    QPointer<QWidget> touched_;   // under the touch being handled; null when none is
    quint64 touchSerial_ = 0;
    DroppedPress dropped_;
};
