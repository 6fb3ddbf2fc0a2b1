#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "inspection/view/CammerSingleton.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/view/FailPicture.h"
#include "inspection/view/ViewPreparation.h"
#include "tools/fixtures/Scenes.h"
#include "tests/inspection/view/CammerWidgetFixture.h"

namespace {

TEST(PicturesText, LimitAndLabelFollowTheFunctionType)
{
    struct Case
    {
        int func, sensitivity, area, value;
        bool showAll;
        QString limit;
    };
    const Case cases[] = {
        {0, 20, 300, 7, false, "100"},     // defect: the system's minimum area
        {0, 20, 300, 7, true, "300"},
        {6, 20, 300, 7, false, "20"},      // similarity
        {1, 20, 180, 7, false, "20--180"}, // spot band
        {9, 20, -3 * 256 | 80, 4550, false, "20--80 / 45.5 "},
        {4, 20, 300, 7, false, "300"},
        {10, 20, 301, 7, true, "301"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailPicture::LimitText(c.func, c.sensitivity, c.area, c.value, c.showAll, 100), c.limit) << c.func;

    EXPECT_EQ(FailPicture::LabelText(2, 10, "20--80 / 45.5 ", 4550), "3: 20--80 / 45.5  / 4550 ");
    EXPECT_EQ(FailPicture::LabelText(2, 11, "20--80 / 45.5 ", 4550), "3: 4550");
}

TEST(PicturesText, AlarmClearCaptionsAndStates)
{
    struct Case
    {
        int state, caption, method, next;
    };
    const Case cases[] = {{4, 120, 47, 9}, {5, 120, 48, 9}, {6, 120, 338, 9}, {7, 120, 61, 8},
                          {8, 143, -1, 10}, {9, -1, -1, 9}, {10, -1, -1, 10}, {3, -1, -1, 3}, {0, -1, -1, 0}};
    for (const Case& c : cases) {
        const FailPicture::Caption got = FailPicture::ClearCaption(c.state);
        EXPECT_EQ(got.captionRow, c.caption) << c.state;
        EXPECT_EQ(got.methodRow, c.method) << c.state;
        EXPECT_EQ(got.nextState, c.next) << c.state;
    }
}

// A view of a grey camera with its picture-saver slots.
class PicturesTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        script.width = 642;   // BMP rows padded, frame rows not
        script.height = 480;
        view = MakeView();
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < kFailSlots; ++k) {
                saverSlots[s][k].assign(size_t(view->pixelCount) * 4, 0);
                gpFailImage[0][s][k] = saverSlots[s][k].data();
            }
        gFailIndex[0][0] = 0;
        for (int row : {61, 120, 143, 265})
            savedRows.append(gaLanStr[row][gLan]);
        gaLanStr[120][gLan] = "Alarm clear method:";
        gaLanStr[61][gLan] = "Re-detected";
        gaLanStr[143][gLan] = "OK Image Re-detect";
        gaLanStr[265][gLan] = "Safety door trigger detection";
    }
    void TearDown() override
    {
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < kFailSlots; ++k)
                gpFailImage[0][s][k] = nullptr;
        gFailIndex[0][0] = 0;
        int i = 0;
        for (int row : {61, 120, 143, 265})
            gaLanStr[row][gLan] = savedRows.at(i++);
        ViewFixture::TearDown();
    }

    // Step 0 with three rectangles; the frame a grey ramp.
    void PrepareStep()
    {
        CammerSingleton& b = *view->pLiveBlock;
        b.roiCount[0] = 3;
        for (int r = 0; r < 3; ++r) {
            b.SetDefaultRegion(0, r);
            b.rect[0][r].showRect = QRect(QPoint(150 + 400 * r, 300), QPoint(400 + 400 * r, 600));
            b.BuildRegion(0, r, {view->fullScaleX, view->fullScaleY, view->roiMask});
            view->roiValue[0][r] = 10 * r;
        }
        view->roiOK[0][0] = true;
        view->roiOK[0][1] = false;
        view->roiOK[0][2] = false;
        view->ngBox[0][1][0][0] = 1;
        const int box[4] = {300, 400, 340, 440};
        std::memcpy(view->ngBox[0][1][1], box, sizeof(box));
        for (int i = 0; i < view->pixelCount; ++i)
            view->pCheckFrame[i] = uchar(i % 200);
    }
    // A pixel of a saver slot, which holds the frame's pixel: blue, green, red, 0 in memory.
    QRgb SlotPixel(int step, int slot, int x, int y) const
    {
        const unsigned char* p = saverSlots[step][slot].data() + 4 * size_t(y * view->imgWidth + x);
        return qRgb(p[2], p[1], p[0]) & 0xFFFFFFu;
    }

    ProbeView* view = nullptr;
    std::vector<unsigned char> saverSlots[2][kFailSlots];
    QStringList savedRows;
};

TEST_F(PicturesTest, NGPictureReachesTheSaverSlotWithTheFirstFailingRegion)
{
    PrepareStep();
    struct Case
    {
        int before, after, slot;
    };
    for (const Case& c : {Case{0, 2, 0}, Case{5, 5, 0}, Case{0, 2, 1}}) {
        gFailIndex[0][0] = c.before;
        std::fill(saverSlots[0][c.slot].begin(), saverSlots[0][c.slot].end(), 0);
        view->SaveFailImage(0, c.slot);
        EXPECT_EQ(gFailIndex[0][0], c.after);
        // the slot holds the painted frame: the grey frame away from the marks ...
        const int x = 600, y = 470;
        const int g = (y * view->imgWidth + x) % 200;
        EXPECT_EQ(SlotPixel(0, c.slot, x, y), QRgb(g * 0x010101)) << c.slot;
        // ... the NG box of region 2 in red, also on an OK picture ...
        EXPECT_EQ(SlotPixel(0, c.slot, 300, 420), QRgb(0xFF0000)) << c.slot;
        // ... and region 1's outline in green
        const QRect ok = view->pLiveBlock->rect[0][0].imageRect;
        EXPECT_EQ(SlotPixel(0, c.slot, ok.left(), ok.center().y()), QRgb(0x00FF00)) << c.slot;
        EXPECT_EQ(std::memcmp(saverSlots[0][c.slot].data(), view->pShowRGB->data(), saverSlots[0][c.slot].size()), 0);
    }
    EXPECT_TRUE(std::all_of(saverSlots[1][0].begin(), saverSlots[1][0].end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(PicturesTest, DoorTriggerAddsItsLineToThePicture)
{
    PrepareStep();
    auto inked = [&] {
        view->SaveFailImage(0, 0);
        int n = 0;
        for (int y = 88; y < 106; ++y)
            for (int x = 5; x < 300; ++x)
                n += SlotPixel(0, 0, x, y) == 0xFF0000;
        return n;
    };
    EXPECT_EQ(inked(), 0);
    win->doorTriggerRun = 1;
    EXPECT_GT(inked(), 0);
}

TEST_F(PicturesTest, AlarmClearCaptionsAdvanceTheStepState)
{
    int& state = win->camStepState[0][0];
    std::fill(saverSlots[0][0].begin(), saverSlots[0][0].end(), 0x40);
    std::vector<unsigned char> previous = saverSlots[0][0];

    struct Step
    {
        int stateBefore, stateAfter;
        bool drawn;
    };
    for (const Step& st : {Step{7, 8, true}, Step{8, 10, true}, Step{10, 10, false}, Step{2, 2, false}}) {
        state = st.stateBefore;
        view->UpdateFailImage(0, 0);
        EXPECT_EQ(state, st.stateAfter);
        EXPECT_EQ(saverSlots[0][0] != previous, st.drawn) << st.stateBefore;
        previous = saverSlots[0][0];
    }
    EXPECT_EQ(FailPicture::CaptionText(FailPicture::ClearCaption(7)), "Alarm clear method:Re-detected");
    // the NG and OK slots are kept apart
    EXPECT_TRUE(std::all_of(saverSlots[0][1].begin(), saverSlots[0][1].end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(PicturesTest, RetrainedTemplateIsWrittenAndTakenBackAtTheNextStart)
{
    for (int i = 0; i < view->pixelCount; ++i)
        view->pGrabFrame[i] = uchar((i * 7) % 256);
    view->SaveReTrainImage(1);
    const size_t n = size_t(view->frameSize);
    EXPECT_EQ(std::memcmp(view->pCheckFrame, view->pGrabFrame, n), 0);
    EXPECT_EQ(std::memcmp(view->pShowFrame, view->pGrabFrame, n), 0);
    EXPECT_EQ(std::memcmp(view->TemplatePicture(1, 0), view->pGrabFrame, n), 0);
    EXPECT_EQ(view->templateCount[1], 1);

    const QImage file(view->TemplatePath(1, 0));
    EXPECT_EQ(view->TemplatePath(1, 0), "./cammer12/template0.bmp");
    EXPECT_EQ(file.format(), QImage::Format_Indexed8);
    EXPECT_EQ(file.size(), QSize(642, 480));
    EXPECT_EQ(file.color(200), qRgb(200, 200, 200));

    ProbeView* next = MakeView();
    EXPECT_EQ(next->pTemplateValid[1][0], 1);
    EXPECT_EQ(std::memcmp(next->TemplatePicture(1, 0), view->pGrabFrame, n), 0);
}

TEST_F(PicturesTest, NoisyPicturesAreTheSameBytesShownTaughtPackedAndAtTheNextStart)
{
    // a camera picture with sensor noise of 3 grey levels
    cv::RNG rng(46);
    const cv::Mat noisy = scenes::Noisy(scenes::PartPicture(cv::Size(642, 480), 46), 3.0, rng);
    const std::vector<unsigned char> frame(noisy.datastart, noisy.dataend);
    const size_t n = frame.size();
    ASSERT_EQ(n, size_t(view->frameSize));

    // NG history: packed, shown
    view->pRecentNG.Store(1, 0, frame.data());
    view->pRecentNG.Settle();
    EXPECT_LT(view->pRecentNG.Bytes(), n) << "packed";
    std::vector<unsigned char> shown(n, 0);
    ASSERT_TRUE(view->pRecentNG.CopyTo(1, 0, shown.data()));
    EXPECT_EQ(shown, frame);

    // taken as template 1 of step 1 as the editor takes it: written, trained, packed
    unsigned char* slot = view->TemplateSlot(1, 1);
    ASSERT_NE(slot, nullptr);
    view->pRecentNG.CopyTo(1, 0, slot);
    view->pTemplateValid[1][1] = 1;
    view->templateCount[1] += 1;
    ASSERT_TRUE(view->SaveTemplate(1, 1));
    view->pRecong->VarTrain(1);
    view->ParkTemplates();
    EXPECT_TRUE(view->pTemplate[1][1].isNull()) << "kept packed";
    EXPECT_EQ(std::memcmp(view->TemplatePicture(1, 1), frame.data(), n), 0);
    const QImage file(view->TemplatePath(1, 1));
    ASSERT_EQ(file.size(), QSize(642, 480));
    bool fileSame = true;
    for (int y = 0; y < 480; ++y)
        fileSame = fileSame && std::memcmp(file.constScanLine(y), frame.data() + size_t(y) * 642, 642) == 0;
    EXPECT_TRUE(fileSame);

    // the next start, with the views' steps prepared side by side, takes the
    // same bytes and trains as a view prepared at once
    ProbeView* now = MakeView();
    views.push_back(std::make_unique<ProbeView>(win.get(), 0, record, CammerWidget::Preparation::Later));
    ProbeView* later = views.back().get();
    ViewPreparation::Run({later}, 1);
    for (ProbeView* v : {now, later}) {
        EXPECT_EQ(v->templateCount[1], 1 + 1);   // the synthetic template 0 and the taught one
        EXPECT_EQ(std::memcmp(v->TemplatePicture(1, 1), frame.data(), n), 0);
        EXPECT_TRUE(v->pTemplate[0][0].isNull()) << "step 0 packed too";
    }
    EXPECT_EQ(later->pRecong->brightRef[1], now->pRecong->brightRef[1]);
    EXPECT_EQ(later->pRecong->stepMask[1].size(), now->pRecong->stepMask[1].size());
    EXPECT_EQ(later->pRecong->stepMask[0].empty(), now->pRecong->stepMask[0].empty());
}

// The window's start-up: the first cycle's step of every view before the
// window runs, the others when the cycle asks for one or batch by batch; the
// record's lines once every step is prepared, in view and step order.
TEST_F(PicturesTest, StartUpPreparesTheFirstCyclesStepFirstAndTheOthersLater)
{
    QImage shorter(642, 456, QImage::Format_Indexed8);
    shorter.fill(0);
    ASSERT_TRUE(shorter.save("cammer12/ignorepoint.bmp"));   // camera 1, step 2
    ASSERT_TRUE(shorter.save("cammer21/ignorepoint.bmp"));   // camera 2, step 1
    std::vector<CammerWidget*> later;
    for (int c = 0; c < 2; ++c) {
        views.push_back(std::make_unique<ProbeView>(win.get(), c, record, CammerWidget::Preparation::Later));
        later.push_back(views.back().get());
    }
    static QStringList lines;
    lines.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains("ignore bitmap"))
            lines << m;
    });
    {
        ViewPreparation preparation(later, 0);
        EXPECT_EQ(ViewPreparation::Pending(), &preparation);
        for (CammerWidget* v : later) {
            EXPECT_EQ(v->templateCount[0], 1);   // its synthetic template
            EXPECT_TRUE(v->pTemplate[1].empty());
        }
        ViewPreparation::FinishStep(1);   // the cycle runs step 2
        for (CammerWidget* v : later)
            EXPECT_EQ(v->templateCount[1], 1);
        EXPECT_TRUE(lines.isEmpty());
        int batches = 0;
        while (preparation.Continue())
            ++batches;
        EXPECT_GT(batches, 0);
        EXPECT_TRUE(preparation.Done());
        EXPECT_EQ(ViewPreparation::Pending(), nullptr);
        EXPECT_FALSE(preparation.Continue());
    }
    qInstallMessageHandler(before);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Camera 1 step 2")) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].startsWith("Camera 2 step 1")) << qPrintable(lines[1]);
}

TEST_F(PicturesTest, IgnoreBitmapsAreKeptAndReloaded)
{
    EXPECT_TRUE(std::all_of(view->pIgnore[0].data(), view->pIgnore[0].data() + view->pixelCount,
                            [](unsigned char b) { return b == 0; }));
    for (int i = 0; i < view->pixelCount; ++i)
        view->pIgnore[1][i] = (i % 643 == 0) ? 255 : 0;
    view->SaveIgnorePoint(1);
    EXPECT_EQ(view->IgnorePath(1), "./cammer12/ignorepoint.bmp");
    ProbeView* next = MakeView();
    EXPECT_EQ(std::memcmp(next->pIgnore[1].data(), view->pIgnore[1].data(), size_t(view->pixelCount)), 0);

    // a bitmap of another size or depth is not used
    QImage shorter(642, 456, QImage::Format_Indexed8);
    shorter.fill(255);
    shorter.save("cammer12/ignorepoint.bmp");
    QImage wide(642, 480, QImage::Format_RGB32);
    wide.fill(Qt::white);
    wide.save("cammer11/ignorepoint.bmp");
    ProbeView* third = MakeView();
    for (int s = 0; s < 2; ++s)
        EXPECT_TRUE(std::all_of(third->pIgnore[s].data(), third->pIgnore[s].data() + view->pixelCount,
                                [](unsigned char b) { return b == 0; }))
            << s;
}

}  // namespace
