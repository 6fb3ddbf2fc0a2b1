// The region commands behind the panel's and the editor's buttons, and the mask
// sets the editor keeps in step with the blocks.

#include "tests/inspection/view/editing/EditingFixture.h"

namespace {

using RegionCommandsTest = EditingFixture;

TEST_F(RegionCommandsTest, RegionSwitchCyclesTheRegionsUnderTheTouch)
{
    AddRect(QRect(QPoint(100, 100), QPoint(400, 400)));
    AddRect(QRect(QPoint(1000, 100), QPoint(1200, 400)));   // not under the touch
    AddRect(QRect(QPoint(200, 200), QPoint(500, 500)));
    AddCircle({300, 300}, 80, 10);
    RegionTouch(context).Press({300, 300});
    RegionTouch(context).Release();
    ASSERT_EQ(state->selRoi, 0);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(RegionCommands(context).NextROI());
        seen.push_back(state->selRoi);
        // only the selected region is marked
        for (int r = 0; r < Count(); ++r)
            EXPECT_EQ(context.IsMarked(r), r == state->selRoi);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 2}));
}

TEST_F(RegionCommandsTest, StepButtonsActOnThePartShown)
{
    AddCircle({800, 500}, 100, 20);
    state->selRoi = 0;
    context.Mark(0, true);
    RegionCommands cmd(context);
    // parts of a circle: inner radius, outer radius, centre, then inner again
    EXPECT_EQ(state->objIndex, 0);
    const struct
    {
        int objIndex;
        int k;
        int inner, outer, cx, cy;
    } steps[] = {
        {0, 0, 30, 100, 800, 500},   // +10
        {0, 3, 20, 100, 800, 500},   // -10
        {0, 3, 10, 100, 800, 500},
        {0, 3, 0, 100, 800, 500},
        {0, 3, 0, 100, 800, 500},    // not below 0
        {1, 0, 0, 110, 800, 500},    // outer + 10
        {1, 2, 0, 109, 800, 500},    // outer - 1
        {2, 1, 0, 109, 799, 500},    // centre x - 1
        {2, 2, 0, 109, 799, 501},    // centre y + 1
    };
    for (const auto& s : steps) {
        state->objIndex = s.objIndex;
        ASSERT_TRUE(cmd.Size(s.k));
        const Circle& c = block->circle[0][0];
        EXPECT_EQ(c.innerRadius, s.inner) << s.objIndex << " " << s.k;
        EXPECT_EQ(c.radius, s.outer);
        EXPECT_EQ(c.centerX, s.cx);
        EXPECT_EQ(c.centerY, s.cy);
    }
    // the inner radius stepped beyond the outer one stays equal to it
    state->objIndex = 0;
    for (int i = 0; i < 12; ++i)
        cmd.Size(0);
    EXPECT_EQ(block->circle[0][0].innerRadius, block->circle[0][0].radius);

    // the part button cycles 0, 1, 2 on a circle and 0, 1 on a rectangle
    state->objIndex = 0;
    std::vector<int> parts;
    for (int i = 0; i < 4; ++i) {
        cmd.ChangeObject();
        parts.push_back(state->objIndex);
    }
    EXPECT_EQ(parts, (std::vector<int>{1, 2, 0, 1}));

    // a rectangle's corners are clipped into the screen
    Reset();
    AddRect(QRect(QPoint(3, 300), QPoint(500, 500)));
    state->selRoi = 0;
    state->objIndex = 0;
    cmd.Size(1);   // left - 1
    EXPECT_EQ(block->rect[0][0].showRect.left(), 3);
    cmd.Size(3);   // left + 1
    EXPECT_EQ(block->rect[0][0].showRect.left(), 4);
    state->objIndex = 1;
    cmd.Size(2);   // bottom + 1
    EXPECT_EQ(block->rect[0][0].showRect.bottom(), 501);
    // an invalid vertex of a polygon changes nothing
    Reset();
    AddPolygon({{300, 300}, {500, 300}, {400, 500}});
    state->selRoi = 0;
    state->objIndex = 5;
    EXPECT_FALSE(cmd.Size(0));
}

TEST_F(RegionCommandsTest, ArrowsMoveOrRefuse)
{
    const int rect = AddRect(QRect(QPoint(1700, 300), QPoint(1915, 500)));
    const int poly = AddPolygon({{300, 300}, {500, 300}, {400, 500}});
    RegionCommands cmd(context);
    // a rectangle against the edge keeps its size 3 pixels from it
    state->selRoi = rect;
    EXPECT_TRUE(cmd.Move(1, 0));
    EXPECT_TRUE(cmd.Move(1, 0));
    EXPECT_EQ(block->rect[0][rect].showRect, QRect(QPoint(1702, 300), QPoint(1917, 500)));
    cmd.Move(1, 0);
    EXPECT_EQ(block->rect[0][rect].showRect, QRect(QPoint(1702, 300), QPoint(1917, 500)));

    // move mode 2 moves every region ...
    cmd.MoveAll();
    cmd.MoveAll();
    ASSERT_EQ(state->moveMode, 2);
    EXPECT_EQ(RegionCommands::MoveAllTextRow(2), 34);
    EXPECT_TRUE(cmd.Move(-1, 0));
    EXPECT_EQ(block->rect[0][rect].showRect.left(), 1701);
    EXPECT_EQ(block->polygon[0][poly].ShowPoints()[0], QPoint(299, 300));
    // ... but none when a polygon would leave the screen (also not the ones before it)
    for (int i = 0; i < 3; ++i)
        block->polygon[0][poly].ShowPoints()[i].ry() -= 296;   // top vertex at y 4
    context.Refresh(poly);
    EXPECT_TRUE(cmd.Move(0, -1));
    EXPECT_FALSE(cmd.Move(0, -1));
    EXPECT_EQ(block->rect[0][rect].showRect.top(), 299);
    EXPECT_EQ(block->polygon[0][poly].ShowPoints()[0].y(), 3);

    // the mode cycles back, and only while a region is selected
    cmd.MoveAll();
    EXPECT_EQ(state->moveMode, 0);
    state->selRoi = -1;
    cmd.MoveAll();
    EXPECT_EQ(state->moveMode, 0);
    EXPECT_FALSE(cmd.Move(1, 0));
}

TEST_F(RegionCommandsTest, CopyAsksAndFallsBack)
{
    AddRect(QRect(QPoint(100, 100), QPoint(300, 300)));
    AddCircle({800, 500}, 100, 20);
    AddPolygon({{1000, 300}, {1200, 300}, {1100, 500}});
    block->sensitivity[0][0] = 11;
    block->outNo[0] = 2;
    RegionCommands cmd(context);

    // no: nothing changes
    answerYes = false;
    EXPECT_FALSE(cmd.CopyArea({500, 500}));
    EXPECT_EQ(questions, std::vector<int>{38});
    EXPECT_EQ(Count(), 3);

    // no selection, none before: the last region; its first vertex lands on the point
    answerYes = true;
    roiValue[0][3] = 9;
    ASSERT_TRUE(cmd.CopyArea({500, 600}));
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(block->shapeType[0][3], kShapePolygon);
    EXPECT_EQ(block->polygon[0][3].ShowPoints()[0], QPoint(500, 600));
    EXPECT_EQ(roiValue[0][3], 0);
    EXPECT_EQ(state->selRoi, 3);
    EXPECT_TRUE(context.IsMarked(3));

    // the region selected before the last deselection by touch; centre on the point
    state->selRoi = -1;
    context.Mark(3, false);
    state->lastSelRoi = 0;
    ASSERT_TRUE(cmd.CopyArea({1910, 600}));
    EXPECT_EQ(block->rect[0][4].showRect, QRect(QPoint(1917 - 200, 500), QPoint(1917, 700)));   // size kept
    EXPECT_EQ(block->sensitivity[0][4], 11);
    EXPECT_EQ(block->outNo[4], 2);
    EXPECT_FALSE(masks[0][4].empty());

    // a full step: row 36, nothing added
    while (Count() < kMaxRegion)
        AddRect(QRect(QPoint(100, 100), QPoint(150, 150)));
    EXPECT_FALSE(cmd.CopyArea({500, 500}));
    EXPECT_EQ(warnings, std::vector<int>{36});

    // an empty step: not even a question
    Reset();
    EXPECT_FALSE(cmd.CopyArea({500, 500}));
    EXPECT_TRUE(questions.empty());
}

TEST_F(RegionCommandsTest, DeleteShiftsLaterRegions)
{
    AddRect(QRect(QPoint(100, 100), QPoint(300, 300)));
    AddCircle({800, 500}, 100, 20);
    AddPolygon({{1000, 300}, {1200, 300}, {1100, 500}});
    for (int r = 0; r < 3; ++r) {
        block->outNo[r] = r + 1;
        block->area[0][r] = 100 * (r + 1);
    }
    const cv::Mat mask1 = masks[0][1], mask2 = masks[0][2];
    const QRect box0 = context.ImageBox(0);
    RegionCommands cmd(context);

    QRect removed;
    EXPECT_FALSE(cmd.Delete(3, &removed));   // not a region: nothing changes
    EXPECT_EQ(Count(), 3);
    ASSERT_TRUE(cmd.Delete(0, &removed));
    EXPECT_EQ(removed, box0);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(block->shapeType[0][0], kShapeCircle);
    EXPECT_EQ(block->shapeType[0][1], kShapePolygon);
    EXPECT_EQ(block->area[0][0], 200);
    EXPECT_EQ(block->area[0][1], 300);
    EXPECT_EQ(block->outNo[0], 2);
    EXPECT_EQ(block->outNo[1], 3);
    EXPECT_EQ(masks[0][0].data, mask1.data);
    EXPECT_EQ(masks[0][1].data, mask2.data);
    EXPECT_TRUE(masks[0][2].empty());
}

TEST_F(RegionCommandsTest, EditingNeverChangesALiveMask)
{
    AddRect(QRect(QPoint(100, 100), QPoint(300, 300)));
    AddPolygon({{1000, 300}, {1200, 300}, {1100, 500}});
    std::unique_ptr<cv::Mat[][kMaxRegion]> live{new cv::Mat[kMaxStep][kMaxRegion]};
    for (int r = 0; r < 2; ++r)
        live[0][r] = masks[0][r];
    RegionCommands::BackMask(masks.get(), live.get(), 2);
    const cv::Mat before0 = live[0][0].clone(), before1 = live[0][1].clone();
    ASSERT_EQ(masks[0][0].data, live[0][0].data);   // shared after BackMask

    RegionCommands cmd(context);
    state->selRoi = 0;
    state->moveMode = 2;
    ASSERT_TRUE(cmd.Move(30, 20));
    state->moveMode = 0;
    state->objIndex = 1;
    cmd.Size(0);
    RegionTouch(context).Press({150, 150});
    RegionTouch(context).Move({400, 400});
    RegionTouch(context).Release();

    EXPECT_EQ(cv::countNonZero(live[0][0] != before0), 0);
    EXPECT_EQ(cv::countNonZero(live[0][1] != before1), 0);
    EXPECT_NE(masks[0][0].data, live[0][0].data);
}

TEST_F(RegionCommandsTest, MasksAndMirroredStepsPerMachineType)
{
    struct Case
    {
        const char* name;
        int detectMode;
        int sameParam;
        int firstStep;
        std::vector<int> restored;   // steps whose live masks take the editing ones
    };
    const Case cases[] = {
        {"standard", 0, 0, 1, {0, 1, 2, 3}},
        {"standard, same parameters", 0, 1, 1, {0, 2}},
        {"standard, same parameters, first step off", 0, 1, 0, {0, 1, 2, 3}},
        {"two pairs, same parameters", 1, 1, 1, {0, 1}},
        {"two pairs (2), same parameters", 2, 1, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardPara p;
        p.detectMode = c.detectMode;
        p.isSameParam = c.sameParam;
        p.stepEnable[0] = c.firstStep;
        std::unique_ptr<cv::Mat[][kMaxRegion]> live{new cv::Mat[kMaxStep][kMaxRegion]};
        for (int s = 0; s < 4; ++s)
            masks[s][0] = cv::Mat(2, 2, CV_8U, cv::Scalar(s + 1));
        RegionCommands::RestorMask(live.get(), masks.get(), 4, &p);
        std::vector<int> restored;
        for (int s = 0; s < 4; ++s)
            if (!live[s][0].empty())
                restored.push_back(s);
        EXPECT_EQ(restored, c.restored);
    }

    // CopyPara: the mirror steps take the source steps' regions, unmarked, with masks
    const struct
    {
        int detectMode;
        std::vector<std::pair<int, int>> copies;   // (to, from)
    } modes[] = {{0, {{1, 0}}}, {1, {{3, 1}, {2, 0}}}, {2, {{3, 1}, {2, 0}}}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.detectMode);
        auto live = std::make_unique<CammerSingleton>(0);
        std::unique_ptr<cv::Mat[][kMaxRegion]> liveMasks{new cv::Mat[kMaxStep][kMaxRegion]};
        for (int s = 0; s < 4; ++s) {
            live->roiCount[s] = s + 1;
            for (int r = 0; r <= s; ++r) {
                live->shapeType[s][r] = kShapeRect;
                live->rect[s][r].showRect = QRect(10 * s, 10 * r, 50, 50);
                live->rect[s][r].SetSelected(true);
                live->area[s][r] = 100 * s + r;
                liveMasks[s][r] = cv::Mat(2, 2, CV_8U, cv::Scalar(s));
            }
        }
        WizardPara p;
        p.detectMode = m.detectMode;
        RegionCommands::CopyPara(*live, liveMasks.get(), &p);
        for (auto [to, from] : m.copies) {
            EXPECT_EQ(live->roiCount[to], from + 1);
            for (int r = 0; r <= from; ++r) {
                EXPECT_EQ(live->rect[to][r].showRect, live->rect[from][r].showRect);
                EXPECT_FALSE(live->rect[to][r].IsSelected());
                EXPECT_EQ(live->area[to][r], 100 * from + r);
                EXPECT_EQ(liveMasks[to][r].data, liveMasks[from][r].data);
            }
        }
    }
}

}  // namespace
