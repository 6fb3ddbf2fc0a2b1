#include "inspection/engine/CammerRecong.h"
#include "inspection/engine/BlobOutline.h"

#include <climits>

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "app/Clock.h"
#include "app/params/WizardPara.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/view/WidgetRecongView.h"
#include "statistics/views/Chart.h"
#include "statistics/TemperatureChartData.h"
#include "statistics/views/TemperatureChartWidget.h"

namespace {

// The mean of the middle half (by rank) of the n values counted in hist; 0
// when there are none.
double MiddleOf(const long hist[256], long n)
{
    const long from = n / 4, to = n - n / 4;
    if (to <= from)
        return 0;
    double sum = 0;
    long rank = 0;
    for (int v = 0; v < 256 && rank < to; ++v) {
        const long lo = std::max(rank, from), hi = std::min(rank + hist[v], to);
        if (hi > lo)
            sum += double(v) * double(hi - lo);
        rank += hist[v];
    }
    return sum / double(to - from);
}

// The mean grey level of the middle half (by rank) of the pixels of picture
// where mask is non-zero (all pixels when the mask is empty or of another
// size); 0 when there are none. A defect or a foreign object changes only the
// pixels it covers: unless it covers a quarter of the picture it moves this
// mean by little, where a norm over all pixels follows it.
double MiddleMean(const cv::Mat& picture, const cv::Mat& mask)
{
    const bool masked = !mask.empty() && mask.size() == picture.size();
    long hist[256] = {};
    long n = 0;
    for (int y = 0; y < picture.rows; ++y) {
        const uchar* row = picture.ptr<uchar>(y);
        const uchar* m = masked ? mask.ptr<uchar>(y) : nullptr;
        for (int x = 0; x < picture.cols; ++x)
            if (!m || m[x]) {
                ++hist[row[x]];
                ++n;
            }
    }
    return MiddleOf(hist, n);
}

// The same over a step mask.
double MiddleMean(const cv::Mat& picture, const StepMask& mask)
{
    long hist[256];
    const long n = mask.Histogram(picture, hist);
    return MiddleOf(hist, n);
}

// Region function types.
enum
{
    kDefect = 0,
    kSpot = 1,
    kIgnore = 2,
    kPosition = 3,
    kBlack = 4,
    kWhite = 5,
    kSimilarity = 6,
    kWhiteCount = 7,
    kNoDetect = 8,
    kTemperature = 9,
    kAngle = 10,
};

// Detection error codes of the operation record.
enum
{
    kErrRegionMask = -1,  // the region mask is empty
    kErrStepMask = -2,    // the step was never trained (no step mask)
    kErrRectangle = -3,   // the rectangle is empty or lies outside the frame
    kErrMaskSize = -4,    // the region mask does not fit its rectangle
};

// Elliptic elements up to this size are kept between calls.
constexpr int kCachedKernels = 64;

// Erosion and dilation as morphologyEx does them: constant border with the
// default morphology value, and never the pixels around a matrix that is a
// window of a larger one.
constexpr int kIsolatedBorder = cv::BORDER_CONSTANT | cv::BORDER_ISOLATED;

// The blob of a map whose outer contour is given, with the blobs in its
// holes: what drawing the contour filled covers of the map. False when the
// contour's box is too wide for BlobOutline.
bool ReadFilled(BlobOutline& outline, const cv::Mat& map, const std::vector<cv::Point>& contour, const cv::Rect& box)
{
    outline.Read(map(box));
    return outline.KeepFilled(contour.front() - box.tl());
}

// The contour drawn filled into img (shifted by `shift`).
void DrawFilled(cv::Mat& img, const std::vector<cv::Point>& contour, const cv::Scalar& colour, cv::Point shift = cv::Point())
{
    const std::vector<cv::Mat> one{cv::Mat(contour)};
    cv::drawContours(img, one, 0, colour, cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX, shift);
}

// Clears a blob of the map (given by its outer contour) and the blobs in its
// holes.
void EraseFilled(cv::Mat& map, const std::vector<cv::Point>& contour)
{
    const cv::Rect box = ContourBox(contour);
    thread_local BlobOutline outline;
    if (ReadFilled(outline, map, contour, box)) {
        cv::Mat window = map(box);
        outline.Erase(window);
    } else {
        DrawFilled(map, contour, cv::Scalar(0));
    }
}

// True when the elliptic kernel fits somewhere into a blob of the map (given
// by its outer contour): the opening would keep some of it. Only the blob's
// neighbourhood is eroded, the blob alone (with the blobs in its holes); a
// blob the region's edge cuts is judged by what lies inside the region.
bool KernelFits(const cv::Mat& map, const std::vector<cv::Point>& contour, const cv::Mat& kernel)
{
    const cv::Rect box = ContourBox(contour);
    if (box.width < kernel.cols || box.height < kernel.rows)
        return false;
    thread_local BlobOutline outline;
    if (ReadFilled(outline, map, contour, box)) {
        const int fits = outline.KernelFits(kernel);
        if (fits >= 0)
            return fits > 0;
    }
    thread_local cv::Mat inside, alone, eroded;
    inside.create(box.size(), CV_8UC1);
    inside.setTo(0);
    DrawFilled(inside, contour, cv::Scalar(255), -box.tl());
    cv::bitwise_and(map(box), inside, alone);
    cv::erode(alone, eroded, kernel, cv::Point(-1, -1), 1, kIsolatedBorder, cv::Scalar(0));
    return cv::countNonZero(eroded) > 0;
}

// Whether the kernel fits into the non-zero pixels of win with its anchor
// somewhere in `at` (pixels outside win count as zero), where an erosion of
// win would leave a pixel of `at` set: 0 when nowhere. With a blob's outer
// contour (in win's coordinates shifted by `shift`), only anchors inside the
// contour count: the kernel is connected, so there it lies within that blob
// (or within a blob in one of its holes, which the filled contour holds as
// well): 1 then; -1 when a closer look is needed.
int FitsSomewhere(const cv::Mat& win, const cv::Mat& kernel, const cv::Rect& at,
                  const std::vector<cv::Point>* contour = nullptr, cv::Point shift = cv::Point())
{
    const int ax = kernel.cols / 2, ay = kernel.rows / 2;
    // The anchors for which the kernel lies within win.
    const int x0 = std::max(at.x, ax), x1 = std::min(at.x + at.width, win.cols - (kernel.cols - 1 - ax));
    const int y0 = std::max(at.y, ay), y1 = std::min(at.y + at.height, win.rows - (kernel.rows - 1 - ay));
    if (x0 >= x1 || y0 >= y1)
        return 0;
    // Each kernel row as one stretch of columns (elliptic kernels are).
    thread_local std::vector<cv::Vec2i> spans;
    if (!KernelSpans(kernel, spans))
        return -1;
    // Anchors in other blobs looked at before giving up.
    int tries = 8;
    bool any = false;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool fits = true;
            for (int j = 0; j < kernel.rows && fits; ++j) {
                const uchar* row = win.ptr<uchar>(y + j - ay) + x;
                for (int i = spans[size_t(j)][0]; i < spans[size_t(j)][1] && fits; ++i)
                    fits = row[i] != 0;
            }
            if (!fits)
                continue;
            any = true;
            if (!contour || cv::pointPolygonTest(*contour, cv::Point2f(float(x + shift.x), float(y + shift.y)), false) > 0)
                return 1;
            if (--tries == 0)
                return -1;
        }
    return any ? -1 : 0;
}

// The windows of a map that hold its blobs whole, from the blobs' boxes:
// boxes grown by a pixel (8-connected neighbours) are joined while they
// overlap, so that no blob reaches from one window into another.
void BlobWindows(std::vector<cv::Rect>& boxes, const cv::Size& size)
{
    const cv::Rect all(cv::Point(0, 0), size);
    for (cv::Rect& b : boxes)
        b = cv::Rect(b.x - 1, b.y - 1, b.width + 2, b.height + 2) & all;
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size();) {
                if ((boxes[i] & boxes[j]).area() > 0) {
                    boxes[i] |= boxes[j];
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
    std::sort(boxes.begin(), boxes.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

bool StepInRange(int s)
{
    return s >= 0 && s < kMaxStep;
}

cv::Mat Plane8(int w, int h, const unsigned char* data)
{
    return cv::Mat(h, w, CV_8UC1, const_cast<unsigned char*>(data));
}

void ClearBoxes(int (*boxes)[4])
{
    boxes[0][0] = 0;
}

} // namespace

CammerRecong::CammerRecong(CammerSingleton* liveBlock, CammerWidget* cameraView, Training training)
    : param(liveBlock), view(cameraView), source(std::make_unique<WidgetRecongView>(liveBlock, cameraView))
{
    Init(training);
}

CammerRecong::CammerRecong(std::unique_ptr<RecongView> src) : source(std::move(src))
{
    Init(Training::Now);
}

CammerRecong::~CammerRecong() = default;

void CammerRecong::Init(Training training)
{
    outputs.record = [](const QString& text) {
        if (gpWin)
            gpWin->InsertRecord(text);
        else
            qWarning("%s", qPrintable(text));
    };
    outputs.regionResult = [](const param_roi& rec) {
        ORV_NETMN* link = ORV_NETMN::instance();
        if (link->isAllowSnd() >= 1)
            link->roiList.append(rec);
    };
    outputs.temperaturePoint = [](int camera, const QString& key, const QPointF& point) {
        if (!TemperatureChartData::instance)
            TemperatureChartData::instance = new TemperatureChartData();
        TemperatureChartData::instance->insertData(camera, key, point);
        if (!TemperatureChartWidget::instance)
            TemperatureChartWidget::instance = new TemperatureChartWidget(nullptr);
        if (Chart* chart = TemperatureChartWidget::instance->chartOf(camera))
            chart->insertSeriesData(key, point);
    };
    outputs.temperatureRows = [](int camera, int step, const QVector<int>& regions, const QVector<long>& times,
                                 const QVector<double>& degrees) {
        if (!TemperatureChartData::instance)
            TemperatureChartData::instance = new TemperatureChartData();
        TemperatureChartData::instance->insertDataBase(camera, step, regions, times, degrees);
    };

    kernels.resize(kCachedKernels);
    if (!source || training == Training::Later)
        return;
    for (int s = 0; s < kMaxStep; ++s)
        TrainStep(s);
}

void CammerRecong::TrainStep(int s)
{
    // stepEnable has four entries, one per step that a cycle can run.
    const WizardPara& p = Para();
    if (!source || s < 0 || s >= int(sizeof(p.stepEnable) / sizeof(p.stepEnable[0])) || p.stepEnable[s] == 0)
        return;
    CreateHomoShape(s);
    CreateShape(s);
    VarTrain(s);
}

const WizardPara& CammerRecong::Para()
{
    static const WizardPara defaults;
    return gpWPara ? *gpWPara : defaults;
}

int CammerRecong::SignedTemperatureByte(int byte)
{
    byte &= 0xFF;
    return byte <= 100 ? byte : byte - 256;
}

void CammerRecong::ThresholdFUNC(cv::Mat src, cv::Mat& dst, int low, int high)
{
    // The same map as AND-ing the inverted thresholds of (255 - pixel) at
    // 255 - low and of the pixel at high, in one pass and without a temporary.
    cv::inRange(src, cv::Scalar(low), cv::Scalar(high), dst);
}

cv::Mat CammerRecong::PlaneOf(const unsigned char* frame)
{
    const int w = source->Width();
    const int h = source->Height();
    if (!frame || w <= 0 || h <= 0)
        return cv::Mat();
    if (!gisColor)
        return Plane8(w, h, frame);
    unsigned char* plane = source->Plane();
    if (!plane)
        return cv::Mat();
    const int* pixels = reinterpret_cast<const int*>(frame);
    if (gisGrayHue)
        RGBA2Gray(plane, pixels, w, h);
    else
        RGBA2Hue(plane, pixels, w, h);
    return Plane8(w, h, plane);
}

bool CammerRecong::ClipToFrame(const cv::Rect& rect, const cv::Mat& mask, cv::Rect* clipped,
                               cv::Mat* maskWindow) const
{
    if (mask.rows != rect.height || mask.cols != rect.width)
        return false;
    const cv::Rect in = rect & cv::Rect(0, 0, source->Width(), source->Height());
    if (in.width <= 0 || in.height <= 0)
        return false;
    *clipped = in;
    *maskWindow = mask(cv::Rect(in.x - rect.x, in.y - rect.y, in.width, in.height));
    return true;
}

void CammerRecong::SetKernel(RegionPass& pass, int r, int k)
{
    // OpenCV would take an empty element for 3 x 3; a size below 1 means 1.
    k = std::max(k, 1);
    pass.kernelSize = k;
    if (k < kCachedKernels) {
        cv::Mat& e = kernels[size_t(k)];
        if (e.empty())
            e = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
        pass.kernel = &e;
    } else {
        regionKernel[r] = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
        pass.kernel = &regionKernel[r];
    }
}

int CammerRecong::BandKernel(const RecongRegion& reg, int minSpot)
{
    if (reg.funcType == kWhiteCount)
        return reg.minWH > 0 ? reg.minWH : 1;
    return minSpot;
}

void CammerRecong::DetectBand(const cv::Mat& image, const cv::Mat& stepWindow, const cv::Mat& maskWindow,
                              const RecongRegion& reg, int k, const cv::Mat& kernel, cv::Mat& detection, cv::Mat& tmp)
{
    int low = 0;
    int high = 255;
    if (reg.funcType == kSpot) {
        const int a = reg.minWH & 0xFF;
        const int b = (reg.minWH >> 8) & 0xFF;
        low = std::min(a, b);
        high = std::max(a, b);
    } else if (reg.funcType == kBlack) {
        high = reg.sensitivity & 0xFF;
    } else {
        // White area, white-blob count and unknown types.
        low = reg.sensitivity & 0xFF;
    }
    ThresholdFUNC(image, detection, low, high);
    cv::bitwise_and(stepWindow, maskWindow, tmp);
    cv::bitwise_and(detection, tmp, detection);
    if (reg.funcType == kWhiteCount && k > 1) {
        // Closing joins the pieces of one blob before it is counted.
        cv::dilate(detection, tmp, kernel, cv::Point(-1, -1), 1, kIsolatedBorder, cv::morphologyDefaultBorderValue());
        cv::erode(tmp, detection, kernel, cv::Point(-1, -1), 1, kIsolatedBorder, cv::morphologyDefaultBorderValue());
    }
}

void CammerRecong::ReportError(int step, int code)
{
    *source->Results().cameraOK = false;
    if (outputs.record)
        outputs.record(QString("REG RUN ERROR = %1, %2, %3").arg(source->CameraIndex()).arg(step).arg(code));
}

void CammerRecong::Run(int s)
{
    if (!BeginRun(s))
        return;
    // Regions are independent, so they run side by side, each in its own maps.
    cv::parallel_for_(cv::Range(0, runJobCount), [&](const cv::Range& range) { DetectJobs(range.start, range.end); });
    FinishRun(s);
}

void CammerRecong::Inspect(int s)
{
    if (aheadStep >= 0 && aheadStep == s) {
        aheadStep = -1;
        if (runReady)
            FinishRun(s);
        return;
    }
    aheadStep = -1;
    HomoTransShape(s);
    ShapeMatch(s);
    Run(s);
}

int CammerRecong::InspectAhead(int s)
{
    aheadStep = -1;
    HomoTransShape(s);
    ShapeMatch(s);
    return BeginRun(s) ? runJobCount : -1;
}

void CammerRecong::AheadDone(int s)
{
    aheadStep = s;
}

bool CammerRecong::BeginRun(int s)
{
    runJobCount = 0;
    runReady = false;
    if (!source || !StepInRange(s))
        return false;
    RecongView& v = *source;
    const RecongResults res = v.Results();
    const WizardPara& p = Para();
    const int w = v.Width();
    const int h = v.Height();
    const int n = std::clamp(v.RegionCount(s, false), 0, kMaxRegion);

    *res.cameraOK = true;
    for (int r = 0; r < n; ++r)
        res.roiOK[s][r] = true;

    const cv::Mat src = PlaneOf(v.CheckFrame());
    unsigned char* failData = v.FailMask();
    if (src.empty() || !failData) {
        qWarning("camera %d: no detection frame", v.CameraIndex());
        *res.cameraOK = false;
        return false;
    }
    runStep = s;
    runRegions = n;
    runImage = src;
    // A step whose training never saw a template has no reference; its frames
    // are judged as they come.
    if (p.isMatchBright && brightRef[s] > 0) {
        const double level = MiddleMean(src, stepMask[s]);
        if (level > 0) {
            src.convertTo(work, CV_8U, brightRef[s] / level);
            runImage = work;
        }
    }
    runFail = Plane8(w, h, failData);
    std::memset(failData, 0, size_t(w) * size_t(h));

    // 1. Regions, checks and kernels, in region order.
    static const cv::Mat noMask;
    for (int r = 0; r < n; ++r) {
        RegionPass& pass = passes[r];
        std::vector<cv::Rect> windows;
        windows.swap(pass.windows);
        pass = RegionPass();
        pass.windows.swap(windows);
        pass.windows.clear();
        pass.reg = v.Region(s, r, false);
        const RecongRegion& reg = pass.reg;
        const int type = reg.funcType;
        if (type == kIgnore || type == kPosition || type == kAngle) {
            pass.skipped = true;
            continue;
        }
        const cv::Mat& regionMask = reg.mask ? *reg.mask : noMask;
        if (regionMask.rows == 0 || regionMask.cols == 0)
            pass.error = kErrRegionMask;
        else if (stepMask[s].empty())
            pass.error = kErrStepMask;
        else if (reg.rect.width <= 0 || reg.rect.height <= 0)
            pass.error = kErrRectangle;
        else if (regionMask.rows != reg.rect.height || regionMask.cols != reg.rect.width)
            pass.error = kErrMaskSize;
        else if (!ClipToFrame(reg.rect, regionMask, &pass.rect, &pass.maskWindow))
            pass.error = kErrRectangle;
        if (pass.error || type == kTemperature)
            continue;
        switch (type) {
        case kDefect:
            pass.kernelSize = p.isShowAllParam ? reg.minWH : p.filterSize;
            break;
        case kSimilarity:
        case kNoDetect:
            pass.kernelSize = 1;
            break;
        default:
            pass.kernelSize = BandKernel(reg, p.minSpot);
            break;
        }
        SetKernel(pass, r, pass.kernelSize);
        runJobs[runJobCount++] = r;
    }
    runReady = true;
    return true;
}

void CammerRecong::DetectJobs(int from, int to)
{
    // 2. Detection and blob analysis of the regions runJobs[from..to).
    const int s = runStep;
    const RecongResults res = source->Results();
    thread_local cv::Mat stepScratch;   // the step mask at a region that ignores some of it
    for (int j = std::max(from, 0); j < to && j < runJobCount; ++j) {
        const int r = runJobs[j];
        Detect(s, r, runImage(passes[r].rect), stepMask[s].Window(passes[r].rect, stepScratch), passes[r],
               res.ngBox[s][r]);
    }
}

void CammerRecong::FinishRun(int s)
{
    RecongView& v = *source;
    const RecongResults res = v.Results();
    const WizardPara& p = Para();
    const int n = runRegions;
    cv::Mat& fail = runFail;

    // 3. Results, verdicts and records, in region order.
    QVector<int> tempRegions;
    QVector<long> tempTimes;
    QVector<double> tempDegrees;
    for (int r = 0; r < n; ++r) {
        const RegionPass& pass = passes[r];
        const RecongRegion& reg = pass.reg;
        const int type = reg.funcType;
        if (pass.skipped) {
            res.roiValue[s][r] = 0;
            ClearBoxes(res.ngBox[s][r]);
            continue;
        }
        if (pass.error) {
            ReportError(s, pass.error);
            continue;
        }

        param_roi rec;
        rec.camera = v.CameraIndex();
        rec.detect = s;
        rec.roiId = r;
        rec.roiType = type;
        bool ng = false;
        int value = 0;
        if (type == kTemperature) {
            const int compensation = SignedTemperatureByte(reg.minWH >> 8);
            value = v.Temperature(s, r) + compensation * 100;
            if (v.IsThermal() || v.IsSimulate()) {
                const double ms = double(Clock::currentMSecsSinceEpoch());
                const double degrees = value / 100.0;
                tempRegions.append(r);
                tempTimes.append(long(ms));
                tempDegrees.append(degrees);
                if (outputs.temperaturePoint)
                    outputs.temperaturePoint(v.CameraIndex(), funcNumberToQString(s, r), QPointF(ms, degrees));
            }
            const int degrees = value / 100;
            ng = degrees < reg.sensitivity || degrees > (reg.area & 0xFF);
            rec.preMin = reg.sensitivity;
            rec.preMax = reg.area;
        } else {
            // The cleaned map overwrites the region's rectangle of the result
            // plane. Where no region before it wrote, the plane is still clear
            // (BeginRun): a map that is zero outside its blobs' windows is
            // copied there only.
            cv::Mat window = fail(pass.rect);
            bool clear = true;
            for (int e = 0; e < r && clear; ++e)
                clear = !passes[e].written || (passes[e].rect & pass.rect).empty();
            if (pass.detected && pass.sparse && clear) {
                for (const cv::Rect& b : pass.windows)
                    regionMap[r](b).copyTo(window(b));
            } else if (pass.detected) {
                regionMap[r].copyTo(window);
            } else if (!clear) {
                window.setTo(0);
            }
            passes[r].written = true;
            value = pass.value;
            switch (type) {
            case kSpot:
                ng = value < reg.sensitivity || value > reg.area;
                rec.preMin = reg.sensitivity;
                rec.preMax = reg.area;
                break;
            case kBlack:
            case kWhite:
                ng = value > reg.area;
                rec.preMin = 0;
                rec.preMax = reg.area;
                break;
            case kSimilarity:
                value = pass.score;
                ng = reg.sensitivity > value;
                rec.preMin = reg.sensitivity;
                rec.preMax = -1;
                break;
            case kWhiteCount:
                value = pass.boxes;
                ng = value > reg.area;
                rec.preMin = 0;
                rec.preMax = reg.area;
                break;
            default: {
                const int limit = p.isShowAllParam ? reg.area : p.minArea;
                ng = p.isNgImage ? value < limit : value > limit;
                rec.preMin = 0;
                rec.preMax = reg.area;
                break;
            }
            }
        }
        res.roiValue[s][r] = value;
        rec.value = value;
        if (ng) {
            *res.cameraOK = false;
            res.roiOK[s][r] = false;
            rec.result = 0;
        } else {
            rec.result = *res.cameraOK ? 1 : 0;
        }
        if (outputs.regionResult)
            outputs.regionResult(rec);
    }

    if (!tempRegions.isEmpty() && outputs.temperatureRows)
        outputs.temperatureRows(v.CameraIndex(), s, tempRegions, tempTimes, tempDegrees);
}

void CammerRecong::Detect(int s, int r, const cv::Mat& regionImage, const cv::Mat& stepWindow, RegionPass& pass,
                          int (*boxes)[4])
{
    const RecongRegion& reg = pass.reg;
    const int type = reg.funcType;
    cv::Mat& map = regionMap[r];
    cv::Mat& tmp = regionTmp[r];
    map.create(pass.rect.size(), CV_8UC1);
    tmp.create(pass.rect.size(), CV_8UC1);

    // The boxes of a defect region's blobs: contours are looked for only there.
    thread_local std::vector<cv::Rect> windows;
    bool windowed = false;
    pass.detected = true;
    if (type == kNoDetect || (type == kDefect && !grayMatch[s][r].IsValid())) {
        pass.detected = false;
    } else if (type == kDefect) {
        windowed = grayMatch[s][r].Match(regionImage, map, &windows);
    } else if (type == kSimilarity) {
        if (surf[s][r].IsValid()) {
            regionImage.copyTo(regionCopy[r]);
            pass.score = int(surf[s][r].Match(regionCopy[r], map));
        } else {
            pass.detected = false;
        }
    } else {
        DetectBand(regionImage, stepWindow, pass.maskWindow, reg, pass.kernelSize, *pass.kernel, map, tmp);
    }

    pass.value = 0;
    pass.boxes = 0;
    if (!pass.detected) {
        boxes[0][0] = 0;
        return;
    }
    // The filter size of a defect region drops every blob thinner than the
    // kernel, as the opening does, however long it is; a blob the kernel fits
    // into somewhere counts whole (its thin parts are part of the defect).
    const bool sizeFilter = type == kDefect;
    if (pass.kernelSize > 1 && !sizeFilter) {
        cv::erode(map, tmp, *pass.kernel, cv::Point(-1, -1), 1, kIsolatedBorder, cv::morphologyDefaultBorderValue());
        cv::dilate(tmp, map, *pass.kernel, cv::Point(-1, -1), 1, kIsolatedBorder, cv::morphologyDefaultBorderValue());
    }
    // The blobs' outer contours: found[0, n). Those past n keep the room of
    // contours of earlier calls.
    thread_local std::vector<std::vector<cv::Point>> found;
    size_t n = 0;
    // Per blob of found: 1 when the filter size keeps it, 0 when it drops it
    // (already cleared from the map), -1 when still to be judged.
    thread_local std::vector<signed char> kept;
    kept.clear();
    const bool filtered = sizeFilter && pass.kernelSize > 1;
    if (windowed) {
        BlobWindows(windows, map.size());
        thread_local BlobOutline outline;
        for (const cv::Rect& w : windows) {
            outline.Read(map(w));
            // A window holds its blobs whole and nothing else: where the
            // kernel fits nowhere in the window, every blob in it is dropped
            // (their contours are not needed). A window of one blob keeps it
            // when the kernel fits anywhere into the window, a blob whose box
            // holds no place for the kernel is dropped, one with a place
            // inside its contour is kept.
            const int fits = filtered ? outline.KernelFits(*pass.kernel) : 1;
            if (fits == 0) {
                map(w).setTo(0);
                continue;
            }
            const size_t first = n;
            n += outline.OuterContours(found, first, w.tl());
            bool anyKept = false;
            for (size_t i = first; i < n; ++i) {
                const std::vector<cv::Point>& c = found[i];
                signed char k = 1;
                if (filtered && n - first > 1)
                    k = static_cast<signed char>(FitsSomewhere(map(w), *pass.kernel, ContourBox(c) - w.tl(), &c, w.tl()));
                else if (filtered && fits < 0)
                    k = static_cast<signed char>(FitsSomewhere(map(w), *pass.kernel, cv::Rect(0, 0, w.width, w.height)));
                anyKept = anyKept || k != 0;
                kept.push_back(k);
            }
            if (!anyKept)
                map(w).setTo(0);
            else
                for (size_t i = first; i < n; ++i)
                    if (!kept[i])
                        EraseFilled(map, found[i]);
        }
        pass.windows.assign(windows.begin(), windows.end());
        pass.sparse = true;
    } else {
        cv::findContours(map, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        n = found.size();
        kept.assign(n, filtered ? -1 : 1);
    }
    int value = 0;
    int count = 0;
    int blobs = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::vector<cv::Point>& c = found[i];
        if (!kept[i])
            continue;
        if (kept[i] < 0 && !KernelFits(map, c, *pass.kernel)) {
            EraseFilled(map, c);
            continue;
        }
        ++blobs;
        value = int(value + ContourArea(c));
        if (count < kRecongMaxBoxes) {
            const cv::Rect b = ContourBox(c);
            int* box = boxes[count + 1];
            box[0] = b.x + pass.rect.x;
            box[1] = b.y + pass.rect.y;
            box[2] = box[0] + b.width;
            box[3] = box[1] + b.height;
            ++count;
        }
    }
    boxes[0][0] = count;
    pass.value = value;
    pass.boxes = count;
    pass.blobs = blobs;
}

void CammerRecong::RunTest(int s, int r)
{
    if (!source || !StepInRange(s))
        return;
    RecongView& v = *source;
    const RecongResults res = v.Results();
    const int w = v.Width();
    const int h = v.Height();

    unsigned char* failData = v.FailMask();
    if (failData)
        std::memset(failData, 0, size_t(w) * size_t(h));
    const bool regionIndex = r >= 0 && r < kMaxRegion;
    if (regionIndex) {
        res.roiValue[s][r] = 0;
        ClearBoxes(res.ngBox[s][r]);
    }

    const auto stop = [&v] { v.Repaint(); };
    if (!regionIndex || r >= std::clamp(v.RegionCount(s, true), 0, kMaxRegion) || !failData)
        return stop();
    const RecongRegion reg = v.Region(s, r, true);
    const int type = reg.funcType;
    if (type == kDefect || type == kIgnore || type == kPosition || type == kAngle
        || reg.rect.width <= 0 || reg.rect.height <= 0)
        return stop();

    // The picture: the colour camera's current plane, else the template on show.
    cv::Mat picture;
    if (gisColor) {
        if (v.Plane())
            picture = Plane8(w, h, v.Plane());
    } else {
        const int shown = v.TemplateShown();
        if (shown >= 0 && shown < v.TemplateSlots(s) && v.Template(s, shown))
            picture = Plane8(w, h, v.Template(s, shown));
    }
    RegionPass pass;
    pass.reg = reg;
    if (picture.empty() || !reg.mask || stepMask[s].empty()
        || !ClipToFrame(reg.rect, *reg.mask, &pass.rect, &pass.maskWindow))
        return stop();

    if (type == kSimilarity) {
        // The score of the region on the picture shown: the trained matcher's; a
        // region drawn or moved since the training is scored against the picture
        // itself, as the next training will take it.
        cv::Mat region = picture(pass.rect).clone();
        cv::Mat map;
        int score = 0;
        if (surf[s][r].IsValid() && surfRect[s][r] == pass.rect) {
            score = int(surf[s][r].Match(region, map));
        } else {
            cv::Mat training;
            cv::Mat scratch;
            cv::bitwise_and(stepMask[s].Window(pass.rect, scratch), pass.maskWindow, training);
            SURF own;
            if (own.Create(pass.rect.width, pass.rect.height, training) && own.AddTemp(region.clone(), 1, 50, reg.sensitivity)
                && own.Train(0, 0, 0, 0))
                score = int(own.Match(region, map));
        }
        if (map.size() == pass.rect.size() && map.type() == CV_8UC1)
            map.copyTo(Plane8(w, h, failData)(pass.rect));
        res.roiValue[s][r] = score;
    } else if (type != kNoDetect && type != kTemperature) {
        SetKernel(pass, r, BandKernel(reg, Para().minSpot));
        int boxes[kRecongBoxSlots][4];   // the preview lists no boxes
        cv::Mat scratch;
        Detect(s, r, picture(pass.rect), stepMask[s].Window(pass.rect, scratch), pass, boxes);
        regionMap[r].copyTo(Plane8(w, h, failData)(pass.rect));
        res.roiValue[s][r] = type == kWhiteCount ? pass.blobs : pass.value;
    }
    *res.isTestShow = 1;
    v.Repaint();
}

void CammerRecong::VarTrain(int s)
{
    if (!source || !StepInRange(s))
        return;
    RecongView& v = *source;
    const WizardPara& p = Para();
    const int w = v.Width();
    const int h = v.Height();
    if (w <= 0 || h <= 0)
        return;

    for (int r = 0; r < kMaxRegion; ++r) {
        if (grayMatch[s][r].IsValid())
            grayMatch[s][r].Clear();
        if (surf[s][r].IsValid())
            surf[s][r].Clear();
    }

    // Ignored pixels (bitmap and ignore areas) are 255 first, then inverted.
    // A step that ignores nothing shares one open mask with every other such
    // step (it is only read).
    const int n = std::clamp(v.RegionCount(s, false), 0, kMaxRegion);
    const unsigned char* ignore = v.Ignore(s);
    bool ignores = ignore && cv::countNonZero(Plane8(w, h, ignore)) > 0;
    for (int r = 0; r < n && !ignores; ++r) {
        const RecongRegion reg = v.Region(s, r, false);
        cv::Rect rc;
        cv::Mat maskWin;
        ignores = reg.funcType == kIgnore && reg.mask && ClipToFrame(reg.rect, *reg.mask, &rc, &maskWin);
    }
    cv::Mat mask;
    if (!ignores) {
        mask = StepMask::Open(w, h);
    } else {
        if (ignore)
            Plane8(w, h, ignore).copyTo(mask);
        else
            mask = cv::Mat::zeros(h, w, CV_8UC1);
        for (int r = 0; r < n; ++r) {
            const RecongRegion reg = v.Region(s, r, false);
            cv::Rect rc;
            cv::Mat maskWin;
            if (reg.funcType != kIgnore || !reg.mask || !ClipToFrame(reg.rect, *reg.mask, &rc, &maskWin))
                continue;
            // The whole rectangle is overwritten, also outside the shape.
            maskWin.copyTo(mask(rc));
        }
        cv::bitwise_not(mask, mask);
    }
    stepMask[s].Assign(mask);

    // Defect and similarity regions with a usable rectangle and mask.
    struct Trainee
    {
        int region;
        cv::Rect rect;
        bool similarity;
        int sensitivity;
    };
    Trainee trainees[kMaxRegion];
    int count = 0;
    for (int r = 0; r < n; ++r) {
        const RecongRegion reg = v.Region(s, r, false);
        if (reg.funcType != kDefect && reg.funcType != kSimilarity)
            continue;
        cv::Rect rc;
        cv::Mat maskWin;
        if (reg.rect.width <= 0 || reg.rect.height <= 0 || !reg.mask
            || !ClipToFrame(reg.rect, *reg.mask, &rc, &maskWin))
            continue;
        cv::Mat training;
        cv::bitwise_and(mask(rc), maskWin, training);
        if (reg.funcType == kSimilarity) {
            surf[s][r].Create(rc.width, rc.height, training);
            surfRect[s][r] = rc;
        }
        else
            grayMatch[s][r].Create(rc.width, rc.height, training, 0);
        trainees[count++] = {r, rc, reg.funcType == kSimilarity, reg.sensitivity};
    }
    if (count == 0)
        return;

    // Every region takes the same template slots, so each slot is prepared once.
    const int slotCount = v.TemplateSlots(s);
    const int wanted = v.TemplateCount(s);
    int used = 0;
    for (int t = 0; t < slotCount; ++t) {
        const unsigned char* tmpl = v.TemplateValid(s, t) ? v.Template(s, t) : nullptr;
        if (!tmpl)
            continue;
        ++used;
        const cv::Mat picture = PlaneOf(tmpl);
        if (picture.empty())
            break;
        brightRef[s] = MiddleMean(picture, mask);
        for (int i = 0; i < count; ++i) {
            const Trainee& tr = trainees[i];
            const cv::Mat window = picture(tr.rect);
            if (tr.similarity)
                surf[s][tr.region].AddTemp(window.clone(), 1, 50, tr.sensitivity);
            else
                grayMatch[s][tr.region].AddTemp(window);
        }
        if (used >= wanted)
            break;
    }

    for (int i = 0; i < count; ++i) {
        const Trainee& tr = trainees[i];
        if (tr.similarity)
            surf[s][tr.region].Train(0, 0, 0, 0);
        else if (grayMatch[s][tr.region].Train(tr.sensitivity, p.amplify, 100, 150))
            grayMatch[s][tr.region].DropTraining();   // a training always begins with Create
    }
}

void CammerRecong::CreateShape(int s)
{
    if (!source || !StepInRange(s))
        return;
    const WizardPara& p = Para();
    if (p.motionCorrect == -1 || gisColor)
        return;
    RecongView& v = *source;
    const int w = v.Width();
    const int h = v.Height();
    if (w <= 0 || h <= 0)
        return;

    cv::Rect rect;
    cv::Mat modelMask;
    int leastMatch = 5;
    bool found = false;
    const int n = std::clamp(v.RegionCount(s, false), 0, kMaxRegion);
    for (int r = 0; r < n; ++r) {
        const RecongRegion reg = v.Region(s, r, false);
        if (reg.funcType != kPosition)
            continue;
        if (reg.rect.width > 0 && reg.rect.height > 0 && reg.mask) {
            cv::Rect rc;
            cv::Mat maskWin;
            if (ClipToFrame(reg.rect, *reg.mask, &rc, &maskWin)) {
                rect = rc;
                modelMask = maskWin;
            } else {
                // A mask that does not fit is passed on as it is; the model
                // refuses it and positioning stays off for the step.
                rect = reg.rect & cv::Rect(0, 0, w, h);
                modelMask = *reg.mask;
            }
            found = rect.width > 0 && rect.height > 0;
            leastMatch = reg.minWH;
        }
        break;
    }
    if (!found) {
        rect = cv::Rect(w / 4, h / 4, 3 * w / 4, 3 * h / 4);
        modelMask = cv::Mat(rect.size(), CV_8UC1, cv::Scalar(255));
        leastMatch = 5;
    }

    shapeCenterX[s] = rect.x + rect.width / 2;
    shapeCenterY[s] = rect.y + rect.height / 2;

    const long long offset = std::clamp<long long>(p.offset, -100000, 100000);
    const long long sx = rect.x - offset;
    const long long sy = rect.y - offset;
    const long long sw = rect.width + 2 * offset;
    const long long sh = rect.height + 2 * offset;
    const long long x0 = std::max<long long>(sx, 0);
    const long long y0 = std::max<long long>(sy, 0);
    const long long x1 = std::min<long long>(sx + sw, w);
    const long long y1 = std::min<long long>(sy + sh, h);
    if (sw > 0 && sh > 0 && x1 > x0 && y1 > y0)
        searchRect[s] = cv::Rect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    else
        searchRect[s] = cv::Rect(0, 0, 0, 0);

    const unsigned char* tmpl = v.TemplateSlots(s) > 0 ? v.Template(s, 0) : nullptr;
    if (!tmpl) {
        shapeModel[s].Clear();
        return;
    }
    const cv::Mat model = Plane8(w, h, tmpl)(rect);
    const int range = (p.angle >= 1 && p.angle <= 180) ? p.angle : p.motionCorrect;
    shapeModel[s].CreateShape(model, 0.0, 0, range, shapeCenterX[s], shapeCenterY[s], false, 255, modelMask,
                              leastMatch, 0);
}

void CammerRecong::ShapeMatch()
{
    ShapeMatch(gpWin ? gpWin->currentStep : 0);
}

void CammerRecong::ShapeMatch(int s)
{
    if (!source)
        return;
    RecongView& v = *source;
    const WizardPara& p = Para();
    const int w = v.Width();
    const int h = v.Height();
    unsigned char* align = v.AlignFrame();
    unsigned char* check = v.CheckFrame();
    if (!align || !check || w <= 0 || h <= 0)
        return;
    const auto passUnmoved = [&] { std::memcpy(check, align, size_t(v.FrameSize())); };

    if (!StepInRange(s) || p.motionCorrect == -1 || !shapeModel[s].IsValid() || gisColor)
        return passUnmoved();
    const cv::Rect window = searchRect[s];
    if (window.width <= 0 || window.height <= 0)
        return passUnmoved();

    const cv::Mat alignImage = Plane8(w, h, align);
    alignImage(window).copyTo(searchImage);
    int x = 0;
    int y = 0;
    double score = 0;
    double angle = 0;
    if (!shapeModel[s].Find(searchImage, 0, &x, &y, &score, &angle))
        return passUnmoved();
    const int dx = x - window.x;
    const int dy = y - window.y;

    cv::Mat checkImage = Plane8(w, h, check);
    try {
        if (p.angle >= 1 && p.angle <= 180)
            TransformImage(alignImage, checkImage, cv::Point(dx, dy), cv::Point(shapeCenterX[s], shapeCenterY[s]),
                           angle);
        else
            MoveImage(alignImage, checkImage, dx, dy);
    } catch (const cv::Exception& e) {
        qWarning("positioning: %s", e.what());
        return passUnmoved();
    }
    if (checkImage.data != check)
        checkImage.copyTo(Plane8(w, h, check));
}

void CammerRecong::CreateHomoShape(int s)
{
    if (!source || !StepInRange(s))
        return;
    const WizardPara& p = Para();
    if (p.isAngleCorrect == 0 || gisColor)
        return;
    RecongView& v = *source;
    const int w = v.Width();
    const int h = v.Height();
    const unsigned char* tmpl = v.TemplateSlots(s) > 0 ? v.Template(s, 0) : nullptr;
    if (!tmpl || w <= 0 || h <= 0)
        return;

    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    bool any = false;
    const int n = std::clamp(v.RegionCount(s, false), 0, kMaxRegion);
    for (int r = 0; r < n; ++r) {
        const RecongRegion reg = v.Region(s, r, false);
        if (reg.funcType != kAngle)
            continue;
        any = true;
        cv::Rect rc;
        cv::Mat maskWin;
        if (reg.mask && ClipToFrame(reg.rect, *reg.mask, &rc, &maskWin))
            maskWin.copyTo(mask(rc));
    }
    if (!any)
        mask(cv::Rect(w / 4, h / 4, 3 * w / 4, 3 * h / 4)).setTo(255);
    try {
        // Fewer than 300 template features serve all the same.
        homo[s].setTemplate(Plane8(w, h, tmpl), mask, 300);
    } catch (const cv::Exception& e) {
        qWarning("angle correction template: %s", e.what());
    }
}

bool CammerRecong::HomoTransShape(int s)
{
    if (!source)
        return true;
    RecongView& v = *source;
    const WizardPara& p = Para();
    const int w = v.Width();
    const int h = v.Height();
    unsigned char* grab = v.GrabFrame();
    unsigned char* align = v.AlignFrame();
    if (!grab || !align || w <= 0 || h <= 0)
        return true;
    const auto passUnchanged = [&] {
        if (align != grab)   // a view may hand out its frame as the aligned one
            std::memcpy(align, grab, size_t(v.FrameSize()));
    };
    if (!StepInRange(s) || p.isAngleCorrect == 0 || gisColor) {
        passUnchanged();
        return true;
    }
    cv::Mat target = Plane8(w, h, align);
    // Where the turned frame does not reach, the step's template stands in, so the
    // regions at the picture's edge are not judged on black.
    const unsigned char* tmpl = v.TemplateSlots(s) > 0 ? v.Template(s, 0) : nullptr;
    const cv::Mat outside = tmpl ? Plane8(w, h, tmpl) : cv::Mat();
    bool warped = false;
    try {
        warped = homo[s].transImageHomo(Plane8(w, h, grab), target, 0.4f, outside);
    } catch (const cv::Exception& e) {
        qWarning("angle correction: %s", e.what());
    }
    if (!warped)
        passUnchanged();
    else if (target.data != align)
        target.copyTo(Plane8(w, h, align));
    return true;
}
