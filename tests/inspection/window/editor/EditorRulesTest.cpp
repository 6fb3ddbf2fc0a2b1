// The editor panel's window-free rules: the page rule, the opening step per
// machine type and the previous / next index steps.
#include <gtest/gtest.h>

#include <set>

#include "app/params/WizardPara.h"
#include "inspection/window/editor/EditorRules.h"

namespace {
using R = EditorRules;

std::set<int> Shown(const R::Page& page)
{
    std::set<int> out;
    for (int c = 0; c < R::kControlCount; ++c)
        if (page.shown[size_t(c)])
            out.insert(c);
    return out;
}
}  // namespace

TEST(EditorPageRule, ControlsPerSourceModeAndState)
{
    struct Case
    {
        int source, regionMode, viewState, cameras;
        std::set<int> shown;
        int modeRow;
    };
    const Case cases[] = {
        // template browsing, with and without the alarm; one camera hides the camera choice
        {0, 0, 3, 2, {R::kSwitchSide, R::kSource, R::kCamera, R::kStep, R::kEndSet, R::kMode, R::kPrevious, R::kNext, R::kDeleteTemplate}, 50},
        {0, 0, 2, 1, {R::kSwitchSide, R::kSource, R::kStep, R::kEndSet, R::kMode, R::kPrevious, R::kNext, R::kDeleteTemplate, R::kLiveTemp}, 50},
        // region tools
        {0, 1, 3, 2, {R::kSwitchSide, R::kSource, R::kCamera, R::kStep, R::kEndSet, R::kMode, R::kRect, R::kCircle, R::kPolygon, R::kGesture, R::kCopy, R::kDeleteRegion, R::kDeleteAllRegions}, 52},
        // live image, in the alarm and outside it
        {1, 0, 2, 2, {R::kSwitchSide, R::kSource, R::kCamera, R::kAddTemplate, R::kNoCheck, R::kHelp, R::kLiveTemp, R::kReCheck}, 52},
        {1, 0, 3, 2, {R::kSwitchSide, R::kSource, R::kCamera, R::kEndSet}, 52},
        // recent NG adds "Add As Temp"; the records do not
        {2, 0, 3, 2, {R::kSwitchSide, R::kSource, R::kCamera, R::kStep, R::kEndSet, R::kPrevious, R::kNext, R::kAddTemplate}, 52},
        {4, 1, 3, 1, {R::kSwitchSide, R::kSource, R::kStep, R::kEndSet, R::kPrevious, R::kNext}, 52},
        // closed editor: only the side switch
        {-1, 0, 0, 2, {R::kSwitchSide}, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " mode " << c.regionMode << " state " << c.viewState);
        const R::Page page = R::PageFor(c.source, c.regionMode, c.viewState, c.cameras);
        EXPECT_EQ(Shown(page), c.shown);
        if (c.source == 0)
            EXPECT_EQ(page.modeRow, c.modeRow);
    }
}

TEST(EditorOpeningStep, PerMachineTypeSwitchesAndMouldChoice)
{
    struct Case
    {
        int type, current, viewState, product, same, mould, steps, expected;
    };
    const Case cases[] = {
        // standard: product off -> mould step; same parameters -> product step
        {0, 0, 0, 0, 0, 0, 2, 1},
        {0, 1, 0, 1, 1, 0, 2, 0},
        {0, 1, 0, 1, 0, 0, 2, 1},
        // the alarm keeps the step that alarmed
        {0, 1, 2, 0, 1, 0, 2, 1},
        // two pairs, right mould only
        {1, 0, 0, 1, 0, 1, 4, 2},
        {1, 1, 0, 0, 0, 1, 4, 3},
        // left pair: a product step without product detection becomes its mould step
        {1, 0, 0, 0, 0, 0, 4, 1},
        {2, 0, 0, 1, 0, 2, 4, 0},
        // right pair with same parameters: the left pair's step
        {1, 2, 0, 1, 1, 0, 4, 0},
        {1, 3, 0, 0, 1, 2, 4, 1},
        {2, 2, 0, 0, 1, 1, 4, 3},
        // right pair without same parameters
        {1, 2, 0, 0, 0, 0, 4, 1},
        {1, 2, 0, 0, 0, 2, 4, 3},
        {1, 3, 0, 1, 0, 1, 4, 3},
        // a result past the steps in use becomes 0
        {1, 2, 0, 0, 0, 2, 2, 0},
        // other machine types keep the step
        {4, 5, 0, 0, 1, 1, 8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " current " << c.current << " product " << c.product
                                        << " same " << c.same << " mould " << c.mould);
        WizardPara p;
        p.detectMode = c.type;
        p.stepEnable[0] = c.product;
        p.isSameParam = c.same;
        p.station = c.mould;
        EXPECT_EQ(R::OpeningStep(c.current, c.viewState, p, c.steps), c.expected);
    }
}

TEST(EditorBrowsing, RecentRecordsAndTemplatesWrap)
{
    // recent NG: at most three shown
    EXPECT_EQ(R::RecentNext(2, 5), 0);
    EXPECT_EQ(R::RecentNext(0, 2), 1);
    EXPECT_EQ(R::RecentPrevious(0, 2), 1);
    EXPECT_EQ(R::RecentPrevious(0, 7), 2);
    EXPECT_EQ(R::RecentNext(1, 0), 0);
    // stored pictures
    EXPECT_EQ(R::RecordNext(2, 3), 0);
    EXPECT_EQ(R::RecordPrevious(0, 3), 2);
    EXPECT_EQ(R::RecordNext(0, 0), 0);
    // templates: only held slots, slot 0 always
    const std::vector<int> held = {1, 0, 1, 0, 0};
    EXPECT_EQ(R::TemplateStep(held, 0, true), 2);
    EXPECT_EQ(R::TemplateStep(held, 2, true), 0);
    EXPECT_EQ(R::TemplateStep(held, 0, false), 2);
    const std::vector<int> baseOnly = {1, 0, 0};
    EXPECT_EQ(R::TemplateStep(baseOnly, 0, true), 0);
    EXPECT_EQ(R::TemplateStep(baseOnly, 0, false), 0);
}

TEST(EditorRules, MouldStepsAndStepNames)
{
    EXPECT_FALSE(R::IsMouldStep(0, 0));
    EXPECT_TRUE(R::IsMouldStep(1, 0));
    EXPECT_FALSE(R::IsMouldStep(2, 1));
    EXPECT_TRUE(R::IsMouldStep(3, 2));
    EXPECT_EQ(R::StepNameRow(0, 1), 264);
    EXPECT_EQ(R::StepNameRow(2, 3), 375);
}
