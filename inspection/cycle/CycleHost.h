#pragma once
// Everything the inspection cycle and the step verdict do outside their own
// words: the window's timers, camera views, IO board, boxes, pages, operation
// record, statistics and server link. The main window implements it on its
// members; tests implement it with a fake timer wheel and scripted cameras.

#include <QString>
#include <QtGlobal>

class ControlPort;
class CycleCamera;

// The window's cycle timers. Debounce and Step take an index 0..7.
enum class CycleTimer {
    Run,             // single-shot: the next inspection pass
    Debounce,        // per input
    Step,            // per step, 100 ms countdown ticks
    InCheck,         // no-input time-out
    Show,            // end of the result display
    OutNG,           // end of the NG-output pulse
    NotAllowClose,   // end of the clamp pulse
    NotAllowThimble, // end of the ejector pulse
    ReserveOutput,   // end of the reserve-output pulse
    DelayOutput,     // delayed switch-on of output 4
    ResetAlarm,      // end of the temperature-alarm blink
};

class CycleHost
{
public:
    virtual ~CycleHost() = default;

    // ---- timers: (re)start with an interval, stop, ask ----
    virtual void startTimer(CycleTimer timer, int index, int ms) = 0;
    virtual void stopTimer(CycleTimer timer, int index) = 0;
    virtual bool timerActive(CycleTimer timer, int index) const = 0;

    // ---- cameras and IO ----
    virtual int cameraCount() const = 0;
    virtual CycleCamera& camera(int index) = 0;
    // False while a camera is lost.
    virtual bool cameraCheck() = 0;
    // Camera's step has no region while the teaching is lost: it is not
    // inspected, counts nothing and the clamp stays held.
    virtual bool untaught(int camera, int step) const { (void)camera, (void)step; return false; }
    virtual ControlPort& io() = 0;
    // "Save all as test images".
    virtual bool saveAllAsTest() const = 0;

    // ---- boxes, pages and views ----
    virtual void showWarning(const QString& text) = 0;      // without waiting
    virtual void hideWarning() = 0;
    virtual void warnModal(const QString& text) = 0;
    virtual bool settingsVisible() const = 0;
    virtual bool editorVisible() const = 0;
    virtual void pressEditorReCheck() = 0;                  // the editor's "Re-detected"
    virtual void editorRestart() = 0;
    virtual void editorReset(bool full) = 0;
    // Alarm view: every camera shown, help, settings and button bar hidden.
    virtual void showAlarmView() = 0;
    virtual void repaintWindow() = 0;
    virtual void checkArea(int flag) = 0;
    virtual void setStartStopText(const QString& text) = 0;
    // Backlight on when off, and the screen-off delay restarted.
    virtual void wakeScreen() = 0;

    // ---- records, counters, statistics ----
    virtual void insertRecord(const QString& text) = 0;
    virtual void countWrite() = 0;
    // The NGs that stand changed (StandingAlarmMarker::Set: bit camera * kMaxStep
    // + step): kept in the program folder for the start after a restart.
    virtual void markStanding(quint64 standing) { (void)standing; }
    // A clamp hold waits for the mould to be judged and nothing tells whether
    // it stands open: the operator is told so (on) until it ends (off).
    virtual void tellMouldWaits(bool on) { (void)on; }
    // An NG was found on the mould judged on the operator's word: the operator
    // is told so (text) until Confirm.
    virtual void tellOperatorsWordNg(const QString& text) { (void)text; }
    virtual void addStatistics(int hour, bool ok, int camera, int step) = 0;

    // ---- server link ----
    virtual void sendDetectOnce(bool ok) = 0;
    virtual void alarmStartTiming(int step) = 0;
    virtual void alarmFinishTiming() = 0;
    virtual void alarmCleared() = 0;                        // link's alarm state 2
    virtual void addClearMethod(int camera, int type) = 0;
    virtual void syncTempList(int camera, int step) = 0;
};
