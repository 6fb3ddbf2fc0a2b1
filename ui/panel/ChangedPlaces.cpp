#include "ui/panel/ChangedPlaces.h"

#include <algorithm>

void ChangedPlaces::changed(const QRect& area, qint64 nowMs, bool ownTap)
{
    if (area.isEmpty())
        return;
    // places whose hold has run out go; at most a few are ever kept
    places_.erase(std::remove_if(places_.begin(), places_.end(),
                                 [nowMs](const Place& p) { return nowMs - p.changedMs >= p.holdMs; }),
                  places_.end());
    places_.push_back({area, nowMs, ownTap ? kOwnTapMs : kMomentMs});
}

qint64 ChangedPlaces::sinceMs(QPoint at, qint64 nowMs) const
{
    qint64 since = -1;
    for (const Place& p : places_) {
        const qint64 ago = nowMs - p.changedMs;
        if (ago >= 0 && ago < p.holdMs && p.area.contains(at) && (since < 0 || ago < since))
            since = ago;
    }
    return since;
}

bool ChangedPlaces::holds(QPoint at, qint64 nowMs) const { return sinceMs(at, nowMs) >= 0; }

bool ChangedPlaces::holdsAnywhere(qint64 nowMs) const
{
    for (const Place& p : places_)
        if (nowMs - p.changedMs >= 0 && nowMs - p.changedMs < p.holdMs)
            return true;
    return false;
}
