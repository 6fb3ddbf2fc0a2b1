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
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                       || type == QEvent::TouchBegin;
    const bool end = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd || type == QEvent::TouchCancel;
    if ((!press && !end) || !watched->isWidgetType())
        return false;
    if (end && dropRelease_) {
        dropRelease_ = false;
        return true;
    }
    if (!press || !holding())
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
    dropRelease_ = true;
    return true;
}
