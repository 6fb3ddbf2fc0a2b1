#include "inspection/view/WidgetRecongView.h"

#include "app/params/WizardPara.h"

#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"

static_assert(kNgBoxSlots == kRecongBoxSlots, "the view's box lists are the engine's");

namespace {

bool StepOk(int s)
{
    return s >= 0 && s < kMaxStep;
}

} // namespace

WidgetRecongView::WidgetRecongView(CammerSingleton* liveBlock, CammerWidget* cameraView)
    : live(liveBlock), view(cameraView)
{
}

cv::Rect WidgetRecongView::RegionRect(const CammerSingleton& block, int s, int r)
{
    const QRect q = block.ImageRect(s, r);
    return cv::Rect(q.left(), q.top(), q.right() - q.left() + 1, q.bottom() - q.top() + 1);
}

const CammerSingleton* WidgetRecongView::Block(bool edit) const
{
    return edit ? view->pEditBlock : live;
}

int WidgetRecongView::CameraIndex() const { return view->cameraIndex; }
int WidgetRecongView::Width() const { return view->imgWidth; }
int WidgetRecongView::Height() const { return view->imgHeight; }
int WidgetRecongView::FrameSize() const { return view->frameSize; }
bool WidgetRecongView::IsThermal() const { return view->isThermal; }
bool WidgetRecongView::IsSimulate() const { return view->isSimulate; }
unsigned char* WidgetRecongView::GrabFrame() { return view->pGrabFrame; }
unsigned char* WidgetRecongView::AlignFrame()
{
    // Without angle correction (never on a colour camera) the aligned frame is
    // the camera's frame as it came: the engine leaves it there, and the view's
    // align plane is not written (its pages stay unused).
    if (gisColor || !gpWPara || gpWPara->isAngleCorrect == 0)
        return view->pGrabFrame;
    return view->pAlignFrame;
}
unsigned char* WidgetRecongView::CheckFrame() { return view->pCheckFrame; }
unsigned char* WidgetRecongView::Plane() { return view->pPlane; }
unsigned char* WidgetRecongView::FailMask() { return view->pFailMask; }

const unsigned char* WidgetRecongView::Ignore(int s)
{
    return StepOk(s) ? view->pIgnore[s].data() : nullptr;
}

int WidgetRecongView::TemplateSlots(int s) const
{
    if (!StepOk(s))
        return 0;
    return int(std::min(view->pTemplate[s].size(), view->pTemplateValid[s].size()));
}

bool WidgetRecongView::TemplateValid(int s, int t) const
{
    return t >= 0 && t < TemplateSlots(s) && view->pTemplateValid[s][size_t(t)] != 0;
}

const unsigned char* WidgetRecongView::Template(int s, int t)
{
    if (t < 0 || t >= TemplateSlots(s))
        return nullptr;
    return view->TemplatePicture(s, t);
}

int WidgetRecongView::TemplateCount(int s) const
{
    return StepOk(s) ? view->templateCount[s] : 0;
}

int WidgetRecongView::TemplateShown() const { return view->templateShown; }

int WidgetRecongView::RegionCount(int s, bool edit) const
{
    const CammerSingleton* block = Block(edit);
    return block && StepOk(s) ? block->roiCount[s] : 0;
}

RecongRegion WidgetRecongView::Region(int s, int r, bool edit) const
{
    const CammerSingleton& block = *Block(edit);
    RecongRegion reg;
    reg.funcType = block.funcType[s][r];
    reg.minWH = block.minWH[s][r];
    reg.sensitivity = block.sensitivity[s][r];
    reg.area = block.area[s][r];
    reg.rect = RegionRect(block, s, r);
    reg.mask = edit ? &view->roiMaskEdit[s][r] : &view->roiMask[s][r];
    return reg;
}

RecongResults WidgetRecongView::Results()
{
    RecongResults r;
    r.cameraOK = &view->cameraOK;
    r.roiOK = view->roiOK;
    r.roiValue = view->roiValue;
    r.ngBox = view->ngBox;
    r.isTestShow = &view->isTestShow;
    return r;
}

int WidgetRecongView::Temperature(int s, int r)
{
    return view->HotCameraGetTemperature(s, r);
}

void WidgetRecongView::Repaint()
{
    view->update();
}
