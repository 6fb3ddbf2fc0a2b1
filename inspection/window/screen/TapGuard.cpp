#include "inspection/window/screen/TapGuard.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QWidget>

#include "app/Clock.h"

TapGuard::TapGuard(QObject* parent) : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
}

TapGuard::~TapGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TapGuard::hold(QWidget* page) { hold(QList<QWidget*>{page}); }

void TapGuard::hold(const QList<QWidget*>& pages)
{
    pages_.clear();
    for (QWidget* page : pages)
        if (page)
            pages_ << page;
    since_ = Clock::monotonicMs();
}

bool TapGuard::holding() const
{
    if (Clock::monotonicMs() - since_ >= kHoldMs)
        return false;
    for (const QPointer<QWidget>& page : pages_)
        if (page)
            return true;
    return false;
}

bool TapGuard::eventFilter(QObject* watched, QEvent* event)
{
    const DroppedPress::Phase phase = DroppedPress::phase(watched, event);
    if (phase == DroppedPress::Phase::Other)
        return false;
    if (phase == DroppedPress::Phase::End && dropped_.takeRelease())
        return true;
    if (phase != DroppedPress::Phase::Press || !holding())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* held = nullptr;
    for (const QPointer<QWidget>& page : pages_)
        if (page && (widget == page || page->isAncestorOf(widget)))
            held = page;
    if (!held)
        return false;
    qInfo() << "a touch on" << held->metaObject()->className() << "dropped: it came" << Clock::monotonicMs() - since_
            << "ms after the page";
    dropped_.drop();
    return true;
}
