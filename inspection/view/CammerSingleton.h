#pragma once
// The region parameter block of one camera: for each of the 8 detection steps up
// to 50 regions, each with three parameters, a function type, a shape type, all
// three shapes and an NG output number (one per region index, shared by all
// steps), plus eight carried step values. It is a plain value: whole blocks are
// copied and compared field by field. A block is large, so it lives on the heap.
//
// The live block of a camera view is kept in the table "cammer%1" of PARAM.db:
//   "detect<s>"   count and the eight step values, nine numbers
//   "ROI<s>-<r>"  minWH sensitivity area funcType shapeType outNo, each followed by
//                 a blank, then the geometry of the shape in use (display pixels):
//                 rectangle "0 x1 y1 x2 y2", circle "0 cx cy inner*65536+outer",
//                 polygon "n x0 y0 x1 y1 ... " (every number followed by a blank).

#include <QMetaType>
#include <QString>
#include <QVector>
#include <functional>
#include <opencv2/core.hpp>

#include "app/Globals.h"
#include "inspection/shapes/Circle.h"
#include "inspection/shapes/ClustomRect.h"
#include "inspection/shapes/RePolygon.h"

class QSqlDatabase;
class QSqlQuery;

// Function types of a region.
enum RegionFunc
{
    kFuncDefect = 0,
    kFuncSpot = 1,
    kFuncIgnore = 2,
    kFuncPosition = 3,
    kFuncBlack = 4,
    kFuncWhite = 5,
    kFuncSimilarity = 6,
    kFuncWhiteCount = 7,
    kFuncNone = 8,
    kFuncTemperature = 9,
    kFuncAngle = 10,
};

// Whether a region of this function judges the picture: every function but the
// ignore region and the positioning ones (position, angle), which only leave out
// or align what the others judge.
inline bool RegionJudges(int funcType)
{
    return funcType != kFuncIgnore && funcType != kFuncPosition && funcType != kFuncAngle;
}

// Shape types of a region.
enum RegionShape
{
    kShapeRect = 1,
    kShapePolygon = 2,
    kShapeCircle = 4,
};

// Steps a cycle can run (WizardPara::stepEnable); the later steps of a block
// are never judged.
constexpr int kCycleSteps = 4;

class CammerSingleton
{
public:
    // Sets only cameraIndex besides the shapes' own construction; the numbers start at 0.
    explicit CammerSingleton(int cameraIndex);
    ~CammerSingleton();
    CammerSingleton(const CammerSingleton& o);
    CammerSingleton& operator=(const CammerSingleton& o);

    bool operator==(const CammerSingleton& o) const;
    bool operator!=(const CammerSingleton& o) const { return !(*this == o); }

    // Writes the whole block to its table through the main window's parameter
    // store, in one transaction. False (and an operation-record line) when it failed;
    // the table is then as it was.
    bool SaveDatatoFile();
    // Fills the block from its table. view: the owning CammerWidget with its camera
    // open; its full-screen scales convert the regions and its region masks are
    // replaced by those of every region loaded of the steps a cycle can run
    // (kCycleSteps); nothing reads the masks of the steps after them.
    void LoadDatafromFile(void* view);

    // --- the same on an explicit store, for the views and for tests ---
    // Where a loaded region goes besides the block: the scales of its view and the
    // view's mask table (null: masks are not built).
    struct MaskTarget
    {
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        cv::Mat (*masks)[kMaxRegion] = nullptr;
        // Steps whose masks go into the table; the masks of later steps are
        // checked as the others but not kept (their table entries are emptied).
        int maskSteps = kMaxStep;
    };
    using NoticeFn = std::function<void(const QString&)>;
    // warn: shown modally (a damaged step row); record: an operation-record line.
    // The rows the load adds are written in one transaction.
    void LoadFrom(QSqlDatabase& db, QSqlQuery& query, const MaskTarget& target, const NoticeFn& warn,
                  const NoticeFn& record);
    bool SaveTo(QSqlDatabase& db, QSqlQuery& query, QString* error = nullptr);

    // "cammer%1" with cameraIndex.
    QString TableName() const;
    // Value texts of the rows.
    QString DetectValue(int s) const;
    QString RegionValue(int s, int r) const;
    // The geometry text of the shape in use of region (s, r).
    QString GeometryText(int s, int r) const;

    // Makes (s, r) the default region: a 50,50 - 100,100 rectangle, defect function,
    // parameters 3, 25, 100, output 0.
    void SetDefaultRegion(int s, int r);
    // Gives the shape in use of (s, r) the scales, derives its image geometry and
    // stores its mask in target (when it has a mask table). A shape whose geometry
    // gives no sensible mask gets an empty one; the returned text says why (empty
    // when the region was fine).
    QString BuildRegion(int s, int r, const MaskTarget& target);

    // Image box (inclusive corners) of the shape in use of (s, r); a region of no
    // known shape answers with its polygon's.
    QRect ImageRect(int s, int r) const;

    // The table of camera `camera`, created when missing (name text, value text).
    static bool CreateTable(QSqlQuery& query, int camera);

    // Regions whose stored coordinates lie outside the screen (the camera's view
    // stretched over it) are held in memory clamped into it, so that nothing is
    // measured outside the picture, but never silently: their step does not fit,
    // is judged NG and is named to the operator (FaultNotice, row kUnfitRow)
    // until the operator changes those regions. A save writes such a region's
    // stored text back as it was while the region is unchanged.
    static constexpr int kUnfitRow = 655;
    bool StepFits(int s) const { return s < 0 || s >= kMaxStep || !unfit_[s]; }

    // --- the block, in this order ---
    int cameraIndex = 0;
    int roiCount[kMaxStep] = {};
    int minWH[kMaxStep][kMaxRegion] = {};
    int sensitivity[kMaxStep][kMaxRegion] = {};
    int area[kMaxStep][kMaxRegion] = {};
    int funcType[kMaxStep][kMaxRegion] = {};
    ClustomRect rect[kMaxStep][kMaxRegion];
    Circle circle[kMaxStep][kMaxRegion];
    RePolygon polygon[kMaxStep][kMaxRegion];
    int shapeType[kMaxStep][kMaxRegion] = {};
    int outNo[kMaxRegion] = {};
    int stepValue[kMaxStep][8] = {};

private:
    // Per step, for each region that did not fit: its value text as loaded
    // (clamped) and the text stored in the table.
    struct Unfit
    {
        QString loaded;
        QString stored;
    };
    // Recomputes which steps still hold a region as it was loaded unfit, and
    // tells the operator of each step in use (raised or cleared).
    void UpdateFit();
    // The stored text of region (s, r) when it is an unfit region left as loaded.
    QString StoredUnfitText(int s, int r) const;

    QVector<Unfit> unfitRegions_[kMaxStep];
    bool unfit_[kMaxStep] = {};
};

Q_DECLARE_METATYPE(CammerSingleton*)
