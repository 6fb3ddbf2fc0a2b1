#pragma once
// The alarm view (every camera shown, help and settings away, the editor on
// the alarm panel) changes the whole screen. It never changes it from
// under the operator: while a finger is down, a list is open, a box asks, a
// dialog holds the operator's work (settings, camera numbering, IO names, any
// modal dialog) or the editor is open away from the live image, the view waits
// and comes as soon as that has ended. The alarm itself (outputs, record, server
// link, stopped detection) never waits.

#include <QObject>
#include <QString>

class QTimer;
class RoVaRudazo;

class AlarmViewGate : public QObject
{
    Q_OBJECT
public:
    explicit AlarmViewGate(RoVaRudazo& window);

    // The alarm view is wanted: true when it was shown now (the caller then opens
    // the editor), false when it waits.
    bool request();
    bool pending() const { return pending_; }
    // What keeps the screen as it is now, empty when nothing does.
    QString obstacle() const;

private slots:
    void retry();

private:
    void showView();

    RoVaRudazo& w_;
    QTimer* retry_ = nullptr;
    bool pending_ = false;
};
