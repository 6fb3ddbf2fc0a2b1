#pragma once
// The press a tap guard drops, and the release that ends it: the widget under
// the finger must not get a release without its press. The guards share the
// reading of an event as a press or a release of a widget.

class QEvent;
class QObject;

class DroppedPress
{
public:
    enum class Phase { Other, Press, End };
    // What the event is to a guard: a press (or a double click, a touch's
    // begin), its end (a release, a touch's end or cancel), or neither (also
    // any event of an object that is not a widget).
    static Phase phase(const QObject* watched, const QEvent* event);

    // A press was dropped: so will be its end.
    void drop() { dropRelease_ = true; }
    // At an end: whether it ends a dropped press (and is to be dropped).
    bool takeRelease()
    {
        const bool dropped = dropRelease_;
        dropRelease_ = false;
        return dropped;
    }
    void clear() { dropRelease_ = false; }

private:
    bool dropRelease_ = false;
};
