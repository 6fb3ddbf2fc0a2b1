#pragma once
// A page that comes on screen where another one stood (the alarm panel over the
// button bar, the bar again where the panel was) takes no touch for a moment:
// a tap the operator aimed at what stood there before lands in that moment and
// must not answer the newcomer. Presses on the held page and its children, and
// the releases that end them, are dropped until the hold runs out (on the
// monitor's monotonic clock).

#include <QList>
#include <QObject>
#include <QPointer>

#include "ui/panel/DroppedPress.h"

class QWidget;

class TapGuard : public QObject
{
    Q_OBJECT
public:
    // How long a page that has just come takes no touch.
    static constexpr int kHoldMs = 500;

    explicit TapGuard(QObject* parent = nullptr);
    ~TapGuard() override;

    // page takes no touch for kHoldMs from now (a hold of other pages ends).
    void hold(QWidget* page);
    // The pages that came together take no touch for kHoldMs from now.
    void hold(const QList<QWidget*>& pages);
    bool holding() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> pages_;
    qint64 since_ = 0;   // Clock::monotonicMs() when the hold began
    DroppedPress dropped_;
};
