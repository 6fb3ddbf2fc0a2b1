#pragma once
// The alarm view (every camera shown, the editor on the live picture with the
// alarm panel, the button bar away) comes as soon as the operator's hands are
// free: it waits only while a finger is down, a list is open or a box (or a
// modal dialog) asks, and comes once that has ended. After a tap it waits a
// moment more, so that what the tap did stands on screen before the page goes
// (the value a tap stepped is seen, never kept unseen). Inside the region editor
// it comes the same way, the operator's edits kept for the answer's commit.
// A page the operator was working in (settings, camera numbering, IO names,
// hardware information, help, the statistics and temperature pages) is put aside
// with its work and comes back when the alarm has been answered. The alarm itself
// (outputs, record, picture, server link, stopped detection) never waits.
//
// The panel comes where the button bar stands and the bar, with the pages put
// aside, comes back where the panel stood: the whole screen changes when the view
// comes and when it goes, and takes no tap for a moment after (TapGuard), so a
// tap aimed at what stood there never answers what came.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;
class RoVaRudazo;

class AlarmViewGate : public QObject
{
    Q_OBJECT
public:
    // How long what a tap did stands on screen before the view comes.
    static constexpr int kTapShownMs = 500;

    explicit AlarmViewGate(RoVaRudazo& window);
    ~AlarmViewGate() override;

    // The alarm view is wanted: true when it came now, false when it waits.
    bool request();
    bool pending() const { return pending_; }
    // What keeps the screen as it is now, empty when nothing does.
    QString obstacle() const;
    // The alarm has been answered (the editor has closed): the pages put aside
    // come back, the button bar with them.
    void alarmCleared();

private slots:
    void retry();

private:
    void showView();
    void putPagesAside();
    // The screen changed under the operator's finger: the window's place, and
    // those of the windows of their own in `windows`, take no tap for a moment.
    void screenChanged(const QList<QWidget*>& windows = {});

    RoVaRudazo& w_;
    QTimer* retry_ = nullptr;
    bool pending_ = false;
    bool shown_ = false;   // the view came and has not been answered yet
    QList<int> aside_;   // pages put aside by the alarm view, in the order they come back
    QList<QPointer<QWidget>> asideWindows_;   // the statistics and temperature pages put aside
};
