#pragma once
// The main window on the panel's 1920 x 1080 screen with a chosen number of fake
// cameras, shown offscreen, with its button bar and IO panel at hand.

#include <gtest/gtest.h>

#include <QSize>

#include "app/Globals.h"
#include "inspection/window/IOStatusWidget.h"
#include "inspection/window/IndexButton.h"
#include "tests/inspection/window/MainWindowFixture.h"
#include "tests/inspection/window/MainWindowFleetCamera.h"

class MainScreenTest : public ::testing::Test
{
protected:
    // cameras 0: the simulated camera stands in (two views).
    bool build(int cameras = 0, QSize frame = QSize(64, 48))
    {
        FleetCamera::Plan plan;
        plan.found = cameras;
        plan.width = frame.width();
        plan.height = frame.height();
        FleetCamera::install(plan);
        if (!f.buildOnPanel())
            return false;
        w = f.win();
        w->show();
        return true;
    }
    void TearDown() override
    {
        if (w)
            w->hide();
        gShowW = 1920;
        gShowH = 1080;
        gSource = -1;   // the editor closed for the next test
    }
    IndexButton* bar() const { return static_cast<IndexButton*>(w->pages[RoVaRudazo::kPageButtonBar]); }
    IOStatusWidget* panel() const { return static_cast<IOStatusWidget*>(w->pages[RoVaRudazo::kPageIOPanel]); }

    MainWindowFixture f;
    RoVaRudazo* w = nullptr;
};
