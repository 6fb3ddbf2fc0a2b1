#pragma once
// A camera view for the detection engine made of plain images: frames,
// templates, ignore bitmaps, regions with their masks and the result members.
// Region masks default to 255 over the whole rectangle.

#include <QPointF>
#include <QString>
#include <QVector>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "inspection/engine/CammerRecong.h"
#include "inspection/engine/RecongView.h"

class RecongTestView : public RecongView
{
public:
    RecongTestView(int width, int height, bool colour = false, int templateSlots = 4);

    struct TestRegion
    {
        int funcType = 0;
        int minWH = 0;
        int sensitivity = 0;
        int area = 0;
        cv::Rect rect;
        cv::Mat mask;
    };
    // Appends a region to step s of the live block (edit: of the editing copy)
    // with a full rectangular mask; returns its index.
    int AddRegion(int s, int funcType, cv::Rect rect, int minWH = 0, int sensitivity = 0, int area = 0,
                  bool edit = false);
    TestRegion& Reg(int s, int r, bool edit = false) { return (edit ? editRegions : regions)[s][size_t(r)]; }

    // Template slot t of step s := picture (8-bit, or 4-byte pixels for colour), marked valid.
    void SetTemplate(int s, int t, const cv::Mat& picture);
    // The frame of one pass: copied into the raw, corrected and detection buffers.
    void SetFrame(const cv::Mat& picture);

    // Images over the buffers (8-bit W x H; colour frames CV_8UC4).
    cv::Mat grab, align, check, plane, failMask;
    cv::Mat ignore[kMaxStep];
    std::vector<cv::Mat> templ[kMaxStep];
    std::vector<int> valid[kMaxStep];
    int templateCount[kMaxStep] = {};
    int templateShown = 0;
    std::vector<TestRegion> regions[kMaxStep];
    std::vector<TestRegion> editRegions[kMaxStep];

    int camera = 0;
    bool thermal = false;
    bool simulate = false;
    std::map<std::pair<int, int>, int> temperatures;   // (step, region) -> hundredths of a degree
    int repaints = 0;

    struct ResultStore
    {
        bool cameraOK = true;
        bool roiOK[kMaxStep][kMaxRegion] = {};
        int roiValue[kMaxStep][kMaxRegion] = {};
        int ngBox[kMaxStep][kMaxRegion][kRecongBoxSlots][4] = {};
        int isTestShow = 0;
    };
    std::unique_ptr<ResultStore> out = std::make_unique<ResultStore>();

    // --- RecongView ---
    int CameraIndex() const override { return camera; }
    int Width() const override { return w; }
    int Height() const override { return h; }
    int FrameSize() const override { return w * h * (colour ? 4 : 1); }
    bool IsThermal() const override { return thermal; }
    bool IsSimulate() const override { return simulate; }
    unsigned char* GrabFrame() override { return grab.data; }
    unsigned char* AlignFrame() override { return align.data; }
    unsigned char* CheckFrame() override { return check.data; }
    unsigned char* Plane() override { return plane.data; }
    unsigned char* FailMask() override { return failMask.data; }
    const unsigned char* Ignore(int s) override { return ignore[s].data; }
    int TemplateSlots(int s) const override { return int(templ[s].size()); }
    bool TemplateValid(int s, int t) const override { return valid[s][size_t(t)] != 0; }
    const unsigned char* Template(int s, int t) override { return templ[s][size_t(t)].data; }
    int TemplateCount(int s) const override { return templateCount[s]; }
    int TemplateShown() const override { return templateShown; }
    int RegionCount(int s, bool edit) const override { return int((edit ? editRegions : regions)[s].size()); }
    RecongRegion Region(int s, int r, bool edit) const override;
    RecongResults Results() override;
    int Temperature(int s, int r) override;
    void Repaint() override { ++repaints; }

private:
    int w;
    int h;
    bool colour;
};

// What an engine sent out through its hooks.
struct RecongCapture
{
    QStringList records;
    QList<param_roi> results;
    struct Point
    {
        int camera;
        QString key;
        QPointF point;
    };
    QList<Point> points;
    struct Rows
    {
        int camera;
        int step;
        QVector<int> regions;
        QVector<long> times;
        QVector<double> degrees;
    };
    QList<Rows> rows;

    void Attach(CammerRecong& engine);
};
