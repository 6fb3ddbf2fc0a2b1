#include "inspection/window/editor/EditorRules.h"

#include "app/params/WizardPara.h"

namespace {
constexpr int kStandard = 0;
bool PairMode(int detectMode) { return detectMode == 1 || detectMode == 2; }
}  // namespace

EditorRules::Page EditorRules::PageFor(int source, int regionMode, int viewState, int cameras)
{
    Page page;
    auto show = [&](std::initializer_list<Control> controls) {
        for (Control c : controls)
            page.shown[c] = true;
    };
    page.shown[kSwitchSide] = true;
    const bool cameraChoice = cameras > 1;
    switch (source) {
    case kTemplate:
        show({kStep, kEndSet, kSource, kMode});
        page.shown[kCamera] = cameraChoice;
        if (regionMode == 1) {
            page.modeRow = 52;
            show({kRect, kCircle, kPolygon, kGesture, kCopy, kDeleteRegion, kDeleteAllRegions});
        } else {
            page.modeRow = 50;
            show({kPrevious, kNext, kDeleteTemplate});
            page.shown[kLiveTemp] = viewState == 2;
        }
        break;
    case kLive:
        show({kSource});
        page.shown[kCamera] = cameraChoice;
        if (viewState == 2)
            show({kAddTemplate, kNoCheck, kHelp, kLiveTemp, kReCheck});
        else
            show({kEndSet});
        break;
    case kRecentNG:
    case kOkRecord:
    case kNgRecord:
        show({kSource, kStep, kEndSet, kPrevious, kNext});
        page.shown[kCamera] = cameraChoice;
        page.shown[kAddTemplate] = source == kRecentNG;
        break;
    default:
        break;
    }
    return page;
}

int EditorRules::OpeningStep(int currentStep, int viewState, const WizardPara& p, int steps)
{
    int step = currentStep;
    if (viewState == 2)
        return step;
    const bool productOn = p.stepEnable[0] != 0;
    const bool same = p.isSameParam != 0;
    const int mould = p.station;   // 0 left, 1 right, 2 both
    // a product step becomes its mould partner unless products are inspected
    const auto oddOrProduct = [&](int t) { return (t % 2 != 0 || productOn) ? t : t + 1; };
    const auto rightPair = [&] { return productOn ? 2 : 3; };
    if (p.detectMode == kStandard) {
        if (!productOn)
            return 1;
        return same ? 0 : step;
    }
    if (!PairMode(p.detectMode))
        return step;
    if (step == 0 || step == 1) {
        step = mould == 1 ? rightPair() : oddOrProduct(step);
    } else if (step == 2 || step == 3) {
        if (same) {
            const int t = step - 2;
            step = mould == 1 ? rightPair() : oddOrProduct(t);
        } else if (mould == 0) {
            step = oddOrProduct(step - 2);
        } else {
            step = oddOrProduct(step);
        }
    }
    if (step < 0 || step >= steps)
        step = 0;
    return step;
}

bool EditorRules::IsMouldStep(int step, int detectMode)
{
    return PairMode(detectMode) ? step % 2 != 0 : step != 0;
}

int EditorRules::StepNameRow(int detectMode, int step)
{
    return PairMode(detectMode) ? 372 + step : 263 + step;
}

namespace {
int RecentLast(int count) { return count > 3 ? 2 : count - 1; }
}  // namespace

int EditorRules::RecentNext(int index, int count)
{
    if (count <= 0)
        return 0;
    return index >= RecentLast(count) ? 0 : index + 1;
}

int EditorRules::RecentPrevious(int index, int count)
{
    if (count <= 0)
        return 0;
    return (index <= 0 || index > RecentLast(count)) ? RecentLast(count) : index - 1;
}

int EditorRules::RecordNext(int index, int count)
{
    if (count <= 0)
        return index;
    return index + 1 >= count ? 0 : index + 1;
}

int EditorRules::RecordPrevious(int index, int count)
{
    if (count <= 0)
        return index;
    return index - 1 < 0 ? count - 1 : index - 1;
}

int EditorRules::TemplateStep(const std::vector<int>& held, int index, bool forward)
{
    const int n = int(held.size());
    if (n <= 0)
        return 0;
    for (int tries = 0; tries < n; ++tries) {
        if (forward)
            index = index >= n - 1 ? 0 : index + 1;
        else
            index = index <= 0 ? n - 1 : index - 1;
        if (index == 0 || held[size_t(index)] != 0)
            return index;
    }
    return 0;
}
