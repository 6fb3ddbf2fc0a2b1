// The commit's comparison and change log, on two region blocks and the English
// texts.
#include <gtest/gtest.h>

#include <memory>

#include "app/Globals.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/window/editor/RegionChangeLog.h"

namespace {

QString English(int row) { return gaLanStr[row][1]; }

class ChangeLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        live = std::make_unique<CammerSingleton>(0);
        live->roiCount[0] = 3;
        for (int r = 0; r < 3; ++r) {
            live->SetDefaultRegion(0, r);
            live->rect[0][r].showRect.translate(100 * r, 0);
        }
        edit = std::make_unique<CammerSingleton>(*live);
    }
    RegionChangeLog::Result Compare(int detectMode = 0)
    {
        return RegionChangeLog::Compare(*live, *edit, 0, 2, detectMode, English);
    }
    std::unique_ptr<CammerSingleton> live;
    std::unique_ptr<CammerSingleton> edit;
};

}  // namespace

TEST_F(ChangeLog, SelectingARegionIsNoChange)
{
    edit->rect[0][1].selected = true;
    edit->polygon[0][2].selected = true;
    EXPECT_FALSE(RegionChangeLog::Differs(*live, *edit));
    EXPECT_TRUE(Compare().lines.isEmpty());
    // a region beyond the count is not stored either
    edit->minWH[0][7] = 99;
    EXPECT_FALSE(RegionChangeLog::Differs(*live, *edit));
    edit->outNo[1] = 2;
    EXPECT_TRUE(RegionChangeLog::Differs(*live, *edit));
}

TEST_F(ChangeLog, MovingADefectRegionWritesThePositionLine)
{
    edit->rect[0][1].showRect.translate(5, 5);
    ASSERT_TRUE(RegionChangeLog::Differs(*live, *edit));
    const RegionChangeLog::Result r = Compare();
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0], "Detection Prod of camera 1 Changed the rectangular area 2, The function is Defect "
                          "detection, Detection position has been modified");
    EXPECT_FALSE(r.positioningChanged);
}

TEST_F(ChangeLog, DeletingTheFirstOfThreeShiftsTheOthers)
{
    for (int r = 0; r < 2; ++r)
        edit->rect[0][r] = live->rect[0][r + 1];
    edit->roiCount[0] = 2;
    const QStringList lines = Compare().lines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("area 1, The function is Defect detection, Detection position has been modified"));
    EXPECT_TRUE(lines[1].contains("area 2, "));
    EXPECT_EQ(lines[2], "Detection Prod of camera 1 Deleted rectangular area 3, function is Defect");
}

TEST_F(ChangeLog, AddedRegionsAreDescribedByFunction)
{
    edit->roiCount[0] = 5;
    edit->SetDefaultRegion(0, 3);
    edit->SetDefaultRegion(0, 4);
    edit->funcType[0][4] = kFuncSpot;
    edit->minWH[0][4] = (200 << 8) | 40;   // minimum grey in bits 0-7, maximum in 8-15
    edit->sensitivity[0][4] = 5;
    edit->area[0][4] = 900;
    edit->shapeType[0][4] = kShapeCircle;
    const RegionChangeLog::Result r = Compare();
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0], "Detection Prod of camera 1 Added rectangular area 4, function is Defect Detection, the "
                          "sensitivity is 25, the filter size is 3, the alarm area is 100");
    EXPECT_EQ(r.lines[1], "Detection Prod of camera 1 Added circle area 5, function is Spot Detection, the minimum "
                          "gradation is 40, the maximum gradation is 200, the minimum area is 5, the maximum area is 900");
    EXPECT_FALSE(r.positioningChanged);
}

TEST_F(ChangeLog, ParameterAndFunctionChanges)
{
    // function only: no line
    edit->funcType[0][0] = kFuncBlack;
    // parameters of a defect region: sensitivity, area, minimum size in that order
    edit->sensitivity[0][1] = 30;
    edit->minWH[0][1] = 4;
    // spot grey limits from the two bytes
    live->funcType[0][2] = edit->funcType[0][2] = kFuncSpot;
    live->minWH[0][2] = (100 << 8) | 10;
    edit->minWH[0][2] = (90 << 8) | 12;
    const QStringList lines = Compare().lines;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Detection Prod of camera 1 Changed the rectangular area 2, The function is Defect detection, "
                        "Changing the sensitivity from 25 to 30, Changing the minimum size from 3 to 4");
    EXPECT_EQ(lines[1], "Detection Prod of camera 1 Changed the rectangular area 3, The function is Spot detection, "
                        "Changing the minimum gradation from 10 to 12, Changing the maximum gradation from 100 to 90");
}

TEST_F(ChangeLog, IgnoreAreasAndAngleCorrectionOnlyByShape)
{
    live->funcType[0][0] = edit->funcType[0][0] = kFuncIgnore;
    live->funcType[0][1] = edit->funcType[0][1] = kFuncAngle;
    edit->area[0][0] = 7;
    edit->area[0][1] = 7;
    EXPECT_TRUE(Compare().lines.isEmpty());
    edit->rect[0][0].showRect.translate(0, 3);
    const RegionChangeLog::Result r = Compare();
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0], "Detection Prod of camera 1 Changed the rectangular area 1, The function is Ignore "
                          "Area, Detection position has been modified");
}

TEST_F(ChangeLog, PositioningRegionsRebuildTheModels)
{
    // a positioning region present before and after, unchanged
    live->funcType[0][0] = edit->funcType[0][0] = kFuncPosition;
    edit->sensitivity[0][2] = 1;
    EXPECT_TRUE(Compare().positioningChanged);
    // angle correction turned into a defect region
    live->funcType[0][0] = edit->funcType[0][0] = kFuncDefect;
    live->funcType[0][1] = kFuncAngle;
    const RegionChangeLog::Result r = Compare(1);
    EXPECT_TRUE(r.positioningChanged);
    ASSERT_FALSE(r.lines.isEmpty());
    EXPECT_TRUE(r.lines[0].startsWith("Detection Left prod of camera 1 "));
    // a deleted angle correction region
    edit->funcType[0][1] = kFuncAngle;
    edit->roiCount[0] = 1;
    EXPECT_TRUE(Compare().positioningChanged);
}
