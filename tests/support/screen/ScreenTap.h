#pragma once
// Touches at screen coordinates, as the panel delivers them: through the
// top-level window's platform window, so that the window hands the press to
// whatever widget stands at that point on top.

#include <QPoint>

class FakeClock;
class QWidget;

namespace testsupport {

// The screen point at the centre of a widget.
QPoint centreOf(const QWidget* widget);
// The widget a touch at the screen point meets on the top-level window: the
// topmost child there, or the window itself.
QWidget* widgetAt(QWidget* topLevel, QPoint screen);
// Whether w is target or inside it.
bool inside(const QWidget* w, const QWidget* target);

void pressAt(QWidget* topLevel, QPoint screen);
void releaseAt(QWidget* topLevel, QPoint screen);
// A press and its release at the same point.
void tapAt(QWidget* topLevel, QPoint screen);
// Taps the centre of target on the top-level window.
void tap(QWidget* topLevel, const QWidget* target);

// Whether a tap at the centre of target reaches it now: no box, panel or view
// went from or came onto its place a moment ago (TapGuard).
bool takesTap(const QWidget* target);

// The operator's next tap comes once the places where a box, panel or view has
// just gone or come take taps again (TapGuard drops a tap there for a moment):
// the test's injected clock moves on, or on the real clock the test waits for it.
void letGoneBoxesPass(FakeClock* clock = nullptr);

} // namespace testsupport
