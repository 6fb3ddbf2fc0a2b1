#pragma once
// A region block on a 640 x 480 frame shown on a 1920 x 1080 screen, its editing
// masks, the editing state and the main window's switches as plain members, for
// driving the editing rules with points and no window.

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <memory>
#include <vector>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/editing/RegionCommands.h"
#include "inspection/view/editing/RegionEditContext.h"
#include "inspection/view/editing/RegionPanelRules.h"
#include "inspection/view/editing/RegionTouch.h"

class EditingFixture : public ::testing::Test
{
protected:
    static constexpr int kScreenW = 1920;
    static constexpr int kScreenH = 1080;

    void SetUp() override
    {
        savedW = gShowW;
        savedH = gShowH;
        gShowW = kScreenW;
        gShowH = kScreenH;
        para.minArea = 100;
        para.filterSize = 3;
        context.fullScaleX = float(kScreenW) / 640.0f;   // 3
        context.fullScaleY = float(kScreenH) / 480.0f;   // 2.25
        context.viewWidth = kScreenW;
        context.viewHeight = kScreenH;
        context.drawTool = &drawTool;
        context.copyArea = &copyArea;
        context.drawHand = &drawHand;
        context.roiValue = roiValue;
        context.para = &para;
        context.warn = [this](int row) { warnings.push_back(row); };
        context.ask = [this](int row) {
            questions.push_back(row);
            return answerYes;
        };
        context.closePolygon = [this] { RegionTouch(context).SavePolygon(); };
    }
    void TearDown() override
    {
        gShowW = savedW;
        gShowH = savedH;
    }

    // A fresh block, masks and editing state, and no switches armed.
    void Reset()
    {
        *block = *std::make_unique<CammerSingleton>(0);
        for (int s = 0; s < kMaxStep; ++s)
            for (int r = 0; r < kMaxRegion; ++r)
                masks[s][r] = cv::Mat();
        *state = RegionEditState();
        drawTool = 0;
        drawHand = false;
        copyArea = false;
        warnings.clear();
        questions.clear();
    }

    int Count() const { return block->roiCount[0]; }

    // A region of step 0 built like a loaded one (scales, image box, mask).
    int AddRect(QRect box)
    {
        const int n = block->roiCount[0];
        block->rect[0][n].showRect = box;
        block->shapeType[0][n] = kShapeRect;
        Finish(n);
        return n;
    }
    int AddCircle(QPoint centre, int radius, int inner)
    {
        const int n = block->roiCount[0];
        Circle& c = block->circle[0][n];
        c.centerX = centre.x();
        c.centerY = centre.y();
        c.radius = radius;
        c.innerRadius = inner;
        c.UpdateRect();
        block->shapeType[0][n] = kShapeCircle;
        Finish(n);
        return n;
    }
    int AddPolygon(std::vector<QPoint> points)
    {
        const int n = block->roiCount[0];
        block->polygon[0][n].SetPoints(int(points.size()), points.data());
        block->shapeType[0][n] = kShapePolygon;
        Finish(n);
        return n;
    }
    void Finish(int n)
    {
        block->roiCount[0] = n + 1;
        block->funcType[0][n] = kFuncDefect;
        context.Refresh(n);
    }

    std::unique_ptr<CammerSingleton> block = std::make_unique<CammerSingleton>(0);
    std::unique_ptr<cv::Mat[][kMaxRegion]> masks{new cv::Mat[kMaxStep][kMaxRegion]};
    std::unique_ptr<RegionEditState> state = std::make_unique<RegionEditState>();
    int roiValue[kMaxStep][kMaxRegion] = {};
    WizardPara para;
    int drawTool = 0;
    bool copyArea = false;
    bool drawHand = false;
    bool answerYes = true;
    std::vector<int> warnings;
    std::vector<int> questions;
    RegionEditContext context{*state, *block, masks.get()};
    int savedW = 0, savedH = 0;
};
