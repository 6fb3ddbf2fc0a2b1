#include "inspection/window/screen/ScreenLayout.h"

#include <algorithm>

namespace BarLayout {

int buttonTop(int button, bool withStatistics)
{
    if (button < 0 || button >= kButtons)
        return -1;
    if (button == Statistics && !withStatistics)
        return -1;
    const int slot = (button > Statistics && !withStatistics) ? button - 1 : button;
    return kLogoHeight + slot * kPitch;
}

int captionRow(int button)
{
    static const int rows[kButtons] = {126, 127, 215, 129, 130, 541, 111, 132, 131, 579};
    return button >= 0 && button < kButtons ? rows[button] : -1;
}

QRect barGeometry(int screenW, int screenH) { return QRect(screenW - kRightInset, 0, kWidth, screenH); }

}  // namespace BarLayout

namespace IOPanelLayout {

namespace {
// Left edges: inputs, then outputs 0-3 after a wider gap, then the NG outputs 4-7.
int lampLeft(int slot)
{
    if (slot < 4)
        return 7 + slot * 85;
    return 362 + (slot - 4) * 85;
}
}  // namespace

QRect panelGeometry(int screenW, int screenH) { return QRect(0, screenH - kHeight, screenW, kHeight); }

QRect noticeBand(int screenW, int screenH)
{
    const QRect panel = panelGeometry(screenW, screenH);
    const int lampTop = panel.top() + lampRect(0, kHeight - 1).top();
    const int right = std::min(screenW - BarLayout::kRightInset, kTextStart - kNoticeGap);
    return QRect(0, panel.top(), right, lampTop - panel.top() - 4);
}

QRect lampRect(int slot, int bottom)
{
    if (slot < 0 || slot >= kSlots)
        return QRect();
    return QRect(lampLeft(slot), bottom - 84, kLampSize, kLampSize);
}

QRect nameBox(int slot, int bottom)
{
    if (slot < 0 || slot >= kSlots)
        return QRect();
    return QRect(QPoint(lampLeft(slot) - 2, bottom - 22), QPoint(lampLeft(slot) + 82, bottom - 3));
}

TextPlaces textPlaces(const TextRun& run, int stripWidth)
{
    const int start = run.ngOutputsShown ? kTextStartWithNG : kTextStart;
    const bool groupShown = !run.groupName.isEmpty() && run.groupName != QLatin1String("default");
    const int groupRoom = groupShown ? run.groupTextWidth + kGroupSize : 0;
    const int loginRoom = run.loginShown ? 150 + 20 * run.lan : 0;
    const int room = std::max(0, stripWidth - kRightMargin - start);
    // the size a line of `needed` pixels at `full` size is drawn at in the room
    const auto sizeFor = [room](int needed, int full) {
        return needed > room ? std::max(kReadableSize, full * room / std::max(1, needed)) : full;
    };

    TextPlaces places;
    int x = start;
    const bool ownLine = groupShown && groupRoom + loginRoom + run.timeTextWidth > room;
    if (groupShown) {
        places.group = start;
        if (ownLine) {
            places.groupBaseline = kUpperBaseline;
            places.groupSize = sizeFor(run.groupTextWidth, kGroupSize);
        } else {
            x += groupRoom;
        }
    }
    places.stateSize = sizeFor(loginRoom + run.timeTextWidth, kStateSize);
    if (run.loginShown) {
        places.login = x;
        x += loginRoom * places.stateSize / kStateSize;
    }
    places.time = x;
    return places;
}

QString cycleSeconds(int tenths) { return QString("%1").arg(tenths / 10.0, 4, 'f', 1); }

}  // namespace IOPanelLayout
