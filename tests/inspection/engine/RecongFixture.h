#pragma once
// Fixture of the detection engine tests: a live system-parameter record with
// the engine's settings, grey cameras, and an engine over a RecongTestView
// whose hooks are captured.

#include <gtest/gtest.h>
#include <memory>

#include "tools/fixtures/RecongTestView.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/stores/FactoryDefaults.h"
#include "inspection/engine/CammerRecong.h"

class RecongFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedPara = gpWPara;
        savedColor = gisColor;
        savedGrayHue = gisGrayHue;
        savedTempNum = gTempNum;
        gpWPara = &para;
        gisColor = 0;
        gisGrayHue = 1;
        // Nothing is trained by the constructor unless a test enables steps.
        for (int& e : para.stepEnable)
            e = 0;
        para.motionCorrect = -1;
        para.isAngleCorrect = 0;
        para.filterSize = 1;
        para.minArea = 0;
        para.minSpot = 1;
        para.offset = 8000;
    }
    void TearDown() override
    {
        engine.reset();
        gpWPara = savedPara;
        gisColor = savedColor;
        gisGrayHue = savedGrayHue;
        gTempNum = savedTempNum;
    }

    // A view of w x h for the next Make.
    RecongTestView& NewView(int w, int h, bool colour = false, int slotCount = 4)
    {
        pending = std::make_unique<RecongTestView>(w, h, colour, slotCount);
        view = pending.get();
        return *view;
    }
    // The engine over the view made by NewView (trains the enabled steps).
    CammerRecong& Make()
    {
        engine = std::make_unique<CammerRecong>(std::move(pending));
        capture = RecongCapture();
        capture.Attach(*engine);
        return *engine;
    }
    RecongTestView::ResultStore& Out() { return *view->out; }

    WizardPara para;
    RecongTestView* view = nullptr;
    std::unique_ptr<CammerRecong> engine;
    RecongCapture capture;

private:
    std::unique_ptr<RecongTestView> pending;
    WizardPara* savedPara = nullptr;
    int savedColor = 0;
    int savedGrayHue = 0;
    int savedTempNum = 0;
};

// The same at the factory settings of a new panel (no step trained by the
// constructor).
class RecongFactoryFixture : public RecongFixture
{
protected:
    void SetUp() override
    {
        RecongFixture::SetUp();
        int language = 0;
        FactoryDefaults::fillParameters(para, &language);
        for (int& e : para.stepEnable)
            e = 0;
    }
};
