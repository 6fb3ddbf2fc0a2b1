/*
 * Backs the engine's camera view with images and lists held in memory, so a test can set up a pass
 * and read its outcome directly. The constructor sizes the buffers; regions, templates and frames
 * are filled in afterwards and handed out as raw pointers. RecongCapture stores what the engine
 * reports through its output hooks.
 */
#include "RecongTestView.h"

RecongTestView::RecongTestView(int width, int height, bool colourFrames, int templateSlots)
    : w(width), h(height), colour(colourFrames)
{
    const int type = colour ? CV_8UC4 : CV_8UC1;
    grab = cv::Mat::zeros(h, w, type);
    align = cv::Mat::zeros(h, w, type);
    check = cv::Mat::zeros(h, w, type);
    // Grey views leave plane empty, so Plane() returns null for them.
    if (colour)
        plane = cv::Mat::zeros(h, w, CV_8UC1);
    failMask = cv::Mat::zeros(h, w, CV_8UC1);
    for (int s = 0; s < kMaxStep; ++s) {
        ignore[s] = cv::Mat::zeros(h, w, CV_8UC1);
        templ[s].resize(size_t(templateSlots));
        valid[s].assign(size_t(templateSlots), 0);
    }
}

int RecongTestView::AddRegion(int s, int funcType, cv::Rect rect, int minWH, int sensitivity, int area, bool edit)
{
    TestRegion reg;
    reg.funcType = funcType;
    reg.minWH = minWH;
    reg.sensitivity = sensitivity;
    reg.area = area;
    reg.rect = rect;
    // An empty rectangle keeps an empty mask, though Region() still gives a non-null pointer to
    // it.
    if (rect.width > 0 && rect.height > 0)
        reg.mask = cv::Mat(rect.size(), CV_8UC1, cv::Scalar(255));
    auto& list = (edit ? editRegions : regions)[s];
    list.push_back(reg);
    return int(list.size()) - 1;
}

void RecongTestView::SetTemplate(int s, int t, const cv::Mat& picture)
{
    // t must be below templateSlots; templateCount is left for the caller to set.
    templ[s][size_t(t)] = picture.clone();
    valid[s][size_t(t)] = 1;
}

void RecongTestView::SetFrame(const cv::Mat& picture)
{
    // copyTo reuses a buffer of equal size and type, so pointers already handed out stay valid;
    // any other picture reallocates it.
    picture.copyTo(grab);
    picture.copyTo(align);
    picture.copyTo(check);
}

RecongRegion RecongTestView::Region(int s, int r, bool edit) const
{
    const TestRegion& t = (edit ? editRegions : regions)[s][size_t(r)];
    RecongRegion reg;
    reg.funcType = t.funcType;
    reg.minWH = t.minWH;
    reg.sensitivity = t.sensitivity;
    reg.area = t.area;
    reg.rect = t.rect;
    // Points into the region list: a later AddRegion to the same list can move its elements and
    // leave this dangling.
    reg.mask = &t.mask;
    return reg;
}

RecongResults RecongTestView::Results()
{
    RecongResults r;
    r.cameraOK = &out->cameraOK;
    r.roiOK = out->roiOK;
    r.roiValue = out->roiValue;
    r.ngBox = out->ngBox;
    r.isTestShow = &out->isTestShow;
    return r;
}

int RecongTestView::Temperature(int s, int r)
{
    // find adds no entry for a region without a temperature, which reads as 0.
    const auto it = temperatures.find({s, r});
    return it == temperatures.end() ? 0 : it->second;
}

void RecongCapture::Attach(CammerRecong& engine)
{
    // The hooks capture this, so the capture must stay in place and outlive their last call.
    engine.outputs.record = [this](const QString& text) { records << text; };
    engine.outputs.regionResult = [this](const param_roi& rec) { results << rec; };
    engine.outputs.temperaturePoint = [this](int camera, const QString& key, const QPointF& p) {
        points << Point{camera, key, p};
    };
    engine.outputs.temperatureRows = [this](int camera, int step, const QVector<int>& regs, const QVector<long>& times,
                                            const QVector<double>& degrees) {
        rows << Rows{camera, step, regs, times, degrees};
    };
}
