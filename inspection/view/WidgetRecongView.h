#pragma once
// The detection engine's view of a camera view: serves RecongView from a
// CammerWidget, its live region block and its editing copy. Frame buffers,
// templates and results are the view's own members; nothing is copied.

#include "inspection/engine/RecongView.h"

class CammerSingleton;
class CammerWidget;

class WidgetRecongView : public RecongView
{
public:
    // live: the block the engine judges (the view's live block).
    WidgetRecongView(CammerSingleton* live, CammerWidget* view);

    // Image rectangle of the shape in use of region r of step s of block
    // (shape type 1 rectangle, 4 circle, else polygon): x1, y1, x2 - x1 + 1, y2 - y1 + 1.
    static cv::Rect RegionRect(const CammerSingleton& block, int s, int r);

    int CameraIndex() const override;
    int Width() const override;
    int Height() const override;
    int FrameSize() const override;
    bool IsThermal() const override;
    bool IsSimulate() const override;
    unsigned char* GrabFrame() override;
    unsigned char* AlignFrame() override;
    unsigned char* CheckFrame() override;
    unsigned char* Plane() override;
    unsigned char* FailMask() override;
    const unsigned char* Ignore(int s) override;
    int TemplateSlots(int s) const override;
    bool TemplateValid(int s, int t) const override;
    const unsigned char* Template(int s, int t) override;
    int TemplateCount(int s) const override;
    int TemplateShown() const override;
    int RegionCount(int s, bool edit) const override;
    RecongRegion Region(int s, int r, bool edit) const override;
    RecongResults Results() override;
    int Temperature(int s, int r) override;
    void Repaint() override;

private:
    const CammerSingleton* Block(bool edit) const;

    CammerSingleton* live;
    CammerWidget* view;
};
