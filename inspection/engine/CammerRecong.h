#pragma once
// Detection engine of one camera view. Per detection step it holds the trained
// state built from the step's templates and regions (step mask, grey template
// matchers, similarity matchers, homography aligner, brightness reference,
// positioning model) and runs, on every inspection pass,
//   HomoTransShape(step)  raw frame -> corrected frame (angle correction)
//   ShapeMatch()          corrected frame -> detection frame (positioning)
//   Run(step)             judges every region of the step on the detection frame
// and, for the region parameter panel, RunTest (live preview of one region).
//
// The engine reaches its camera view only through RecongView; results leave it
// through the view's result members and the `outputs` hooks (operation record,
// server link, temperature history). Every call is made on the GUI thread,
// except InspectAhead and DetectJobs, which StepFanOut runs on OpenCV's worker
// threads while the GUI thread waits. Run detects the regions of a pass side by
// side on those threads (each region in maps of its own, kept from pass to
// pass) and joins them before it writes any result; results, verdicts and
// records follow in region order.
//
// Regions whose rectangle reaches outside the frame are judged on the part
// inside it; a rectangle wholly outside (code -3) or a mask whose size is not
// its rectangle's (code -4) ends the region with a "REG RUN ERROR" record.

#include <QPointF>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "app/Globals.h"
#include "inspection/engine/ImgHomoTrans.h"
#include "inspection/engine/RecongView.h"
#include "inspection/engine/StepMask.h"
#include "network/ORV_NETMN.h"
#include "platform/kelv/FindShape.h"
#include "platform/kelv/GrayMatch.h"
#include "platform/kelv/SURF.h"

class CammerSingleton;
class CammerWidget;
class WizardPara;

class CammerRecong
{
public:
    // When the engine is built: Now trains every enabled step at once; Later
    // leaves that to TrainStep, step by step (the views' start-up trains the
    // steps of all cameras side by side).
    enum class Training
    {
        Now,
        Later,
    };
    // The engine of a camera view, which is fully built (frames, templates,
    // ignore bitmaps, live block). Trains every enabled step (stepEnable 0..3):
    // CreateHomoShape, CreateShape, VarTrain, unless training is Later.
    CammerRecong(CammerSingleton* param, CammerWidget* view, Training training = Training::Now);
    // The same over any view (tests, benches); param and view stay null.
    explicit CammerRecong(std::unique_ptr<RecongView> source);
    ~CammerRecong();
    CammerRecong(const CammerRecong&) = delete;
    CammerRecong& operator=(const CammerRecong&) = delete;

    // Judges every region of step on the detection frame; sets cameraOK, roiOK,
    // roiValue, ngBox and the result plane of the view. With "Match template
    // brightness" on, the frame is scaled to the step's brightRef first (the
    // same figure measured on the frame, which a defect barely moves); a step
    // that never trained a template (brightRef 0) is judged as it comes.
    void Run(int step);
    // The whole inspection of step: HomoTransShape, ShapeMatch, Run. When
    // InspectAhead(step) and its region jobs ran for this frame (AheadDone), only
    // the results, verdicts and records are written.
    void Inspect(int step);
    // The part of Inspect that may run on a worker thread, side by side with
    // other cameras' engines (see StepFanOut): alignment, positioning and the
    // regions' checks. Returns the number of region jobs (DetectJobs), or -1
    // when the step has nothing to judge. Writes no record.
    int InspectAhead(int step);
    // Detection and blob analysis of the region jobs [from, to) of the pass
    // that InspectAhead (or Run) began; jobs may run on any threads at once.
    void DetectJobs(int from, int to);
    // Marks the pass of step as done ahead: the next Inspect(step) only writes
    // its results.
    void AheadDone(int step);
    // Measures one region of the editing copy on the picture shown (no verdict,
    // no record) and repaints the view.
    void RunTest(int step, int region);
    // dst := 255 where low <= src <= high, else 0 (8-bit, src's size; written in
    // place when dst already has that size and type). low > high gives an empty map.
    void ThresholdFUNC(cv::Mat src, cv::Mat& dst, int low, int high);

    // Training and positioning.
    // The training of one step as the constructor does it: CreateHomoShape,
    // CreateShape, VarTrain when the step is enabled, else nothing. Touches
    // only the step's own state, so different steps may train on different
    // threads at once (each reading only its own step of the view).
    void TrainStep(int step);
    void VarTrain(int step);
    void CreateShape(int step);
    // Positioning of the main window's current step.
    void ShapeMatch();
    // The same for an explicit step.
    void ShapeMatch(int step);

    // Angle correction.
    void CreateHomoShape(int step);
    bool HomoTransShape(int step);

    // Decodes a byte that holds a signed temperature: 0..100 stand for
    // themselves, 101..255 for value - 256.
    static int SignedTemperatureByte(int byte);

    // Where results leave the engine. The constructors connect them to the
    // system's services; tests replace them.
    struct Outputs
    {
        // A line for the operation record (detection errors).
        std::function<void(const QString&)> record;
        // The result record of one judged region (server link).
        std::function<void(const param_roi&)> regionResult;
        // One live temperature point: camera, channel key "D%1_T%2", (ms, degrees).
        std::function<void(int, const QString&, const QPointF&)> temperaturePoint;
        // The readings of one step: camera, step, regions, times (ms), degrees.
        std::function<void(int, int, const QVector<int>&, const QVector<long>&, const QVector<double>&)>
            temperatureRows;
    };

    // --- members ---
    CammerSingleton* param = nullptr;   // live region block, not owned
    CammerWidget* view = nullptr;       // owning camera view, not owned
    StepMask stepMask[kMaxStep];        // W x H, 255 where detection may look (empty: not trained)
    GrayMatch grayMatch[kMaxStep][kMaxRegion];
    SURF surf[kMaxStep][kMaxRegion];
    cv::Rect surfRect[kMaxStep][kMaxRegion];   // the frame rectangle each similarity matcher was trained on
    ImgHomoTrans homo[kMaxStep];
    // Mean grey of the middle half of the judged pixels of the last template
    // trained (a frame is scaled to the same figure); 0 = no template trained
    // yet, and such a step is judged without brightness matching.
    double brightRef[kMaxStep] = {};
    FindShape shapeModel[kMaxStep];
    int shapeCenterX[kMaxStep] = {};
    int shapeCenterY[kMaxStep] = {};
    cv::Rect searchRect[kMaxStep];
    Outputs outputs;

    RecongView* Source() const { return source.get(); }

private:
    void Init(Training training);
    static const WizardPara& Para();
    // The single-plane picture of a frame buffer: the buffer itself for a grey
    // camera, else its conversion into the view's plane buffer.
    cv::Mat PlaneOf(const unsigned char* frame);
    // rect clipped to the frame, and the matching window of mask. False when
    // nothing of the rectangle lies in the frame or the mask does not fit it.
    bool ClipToFrame(const cv::Rect& rect, const cv::Mat& mask, cv::Rect* clipped, cv::Mat* maskWindow) const;
    // Kernel of the opening of a grey-band region (type 7: its own size).
    static int BandKernel(const RecongRegion& reg, int minSpot);
    // Grey-band detection of a spot, black, white or white-count region:
    // band, AND with the step and region masks, closing for white counting.
    // tmp: a scratch map of the image's size.
    void DetectBand(const cv::Mat& image, const cv::Mat& stepWindow, const cv::Mat& maskWindow,
                    const RecongRegion& reg, int k, const cv::Mat& kernel, cv::Mat& detection, cv::Mat& tmp);

    // One region of a Run pass.
    struct RegionPass
    {
        RecongRegion reg;
        bool skipped = false;       // not judged (ignore, positioning, angle correction)
        int error = 0;              // check that failed, 0 none
        cv::Rect rect;              // rectangle clipped to the frame
        cv::Mat maskWindow;         // region mask at rect
        int kernelSize = 1;
        const cv::Mat* kernel = nullptr;
        bool detected = false;      // regionMap holds the cleaned map
        bool sparse = false;        // and it is zero outside `windows`
        bool written = false;       // FinishRun wrote the rectangle into the result plane
        std::vector<cv::Rect> windows;
        int value = 0;              // sum of blob areas
        int boxes = 0;              // boxes listed (at most 99)
        int blobs = 0;              // blobs found
        int score = 0;              // similarity score
    };
    // The elliptic element of the opening of region r: k x k, k below 1 counts as 1.
    void SetKernel(RegionPass& pass, int r, int k);
    // Detection and blob analysis of region r (thread-safe across regions):
    // cleaned map in regionMap[r], boxes into the region's box list.
    void Detect(int s, int r, const cv::Mat& regionImage, const cv::Mat& stepWindow, RegionPass& pass,
                int (*boxes)[4]);
    void ReportError(int step, int code);
    // The three parts of Run: the pass's regions and checks (false: nothing to
    // judge), their detection (DetectJobs) and the results in region order.
    bool BeginRun(int step);
    void FinishRun(int step);

    std::unique_ptr<RecongView> source;
    // Reused between calls so that a pass allocates nothing per region.
    cv::Mat work;                   // brightness-matched working image
    cv::Mat searchImage;            // positioning search window copy
    // Per region of a Run pass: its state, cleaned map, second map, copy of the
    // image for the similarity matcher and a large kernel; kept between passes.
    RegionPass passes[kMaxRegion];
    cv::Mat regionMap[kMaxRegion];
    cv::Mat regionTmp[kMaxRegion];
    cv::Mat regionCopy[kMaxRegion];
    cv::Mat regionKernel[kMaxRegion];
    std::vector<cv::Mat> kernels;   // elliptic elements by size
    // The pass that BeginRun prepared: its step, region count, the (brightness
    // matched) image judged, the result plane, and the regions to detect.
    int runStep = 0;
    int runRegions = 0;
    cv::Mat runImage;
    cv::Mat runFail;
    int runJobs[kMaxRegion] = {};
    int runJobCount = 0;
    bool runReady = false;          // BeginRun found something to judge
    // Step whose pass InspectAhead prepared and whose jobs ran; -1 none.
    int aheadStep = -1;
};
