// The step verdict through whole cycles on the timer wheel: the output words the
// board is sent, re-detection, the standing alarm and its clearing, pulse and
// level outputs, the product NG pulse, pictures for the saver and statistics,
// and the temperature-alarm blink.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "inspection/cycle/CycleCounters.h"
#include "inspection/cycle/StandingAlarmMarker.h"
#include "tests/inspection/cycle/CycleTestSupport.h"

namespace {

constexpr int kIn0 = 1 << 0;
constexpr int kIn1 = 1 << 1;
constexpr int kClamp = 1 << 0;
constexpr int kEjector = 1 << 1;
constexpr int kAlarm = 1 << 2;

void edge(CycleRig& rig, int inputs)
{
    rig.setInputs(inputs);
    rig.cycle->Run();
    rig.setInputs(0);
}

// Product step 0 at 1 s, mould step 1 at 3 s after the edge.
void fullCycle(CycleRig& rig)
{
    edge(rig, kIn0);
    rig.advance(3000);
}

// What the editor's "Re-detected" does: the cameras of the step inspect again
// and the verdict runs with the temperature alarm skipped.
void editorReCheck(CycleRig& rig)
{
    rig.cycle->ResetRun();
    const int step = rig.state.currentStep;
    for (int l = 0; l < rig.cameraCount(); ++l) {
        if (rig.state.camStepState[l][step] == StepVerdict::kNgStanding)
            rig.state.camStepState[l][step] = StepVerdict::kReDetected;
        rig.cycle->verdict().RunAlgorithm(l, step);
    }
    rig.state.tempAlarmSkip = true;
    rig.cycle->verdict().CheckNG();
}

} // namespace

TEST(Verdict, OkCycleLocksThenReleasesEjectorThenClamp)
{
    CycleRig rig;
    fullCycle(rig);
    EXPECT_EQ(rig.outputWords, std::vector<int>({kClamp | kEjector, kClamp, 0}));
    EXPECT_TRUE(rig.records.isEmpty());
    EXPECT_EQ(rig.countWrites, 2);   // after each step's counted results
    EXPECT_EQ(rig.link.filter("detect").size(), 2);
}

TEST(Verdict, MouldNgStandsTheAlarm)
{
    CycleRig rig(2);
    rig.cam(0).verdicts = {true, false};   // product OK, mould NG
    rig.cam(1).verdicts = {true, true};
    fullCycle(rig);
    EXPECT_EQ(rig.outputWords, std::vector<int>({kClamp | kEjector, kClamp, kClamp | kAlarm}));
    EXPECT_EQ(rig.state.viewState, 2);
    EXPECT_EQ(rig.state.detectState, 3);
    EXPECT_EQ(rig.alarmViews, 1);
    EXPECT_EQ(rig.records, QStringList({"Camera 1 Alarm"}));
    EXPECT_TRUE(rig.link.contains("alarm start 1"));
    EXPECT_EQ(rig.state.camStepState[0][1], StepVerdict::kNgStanding);
    EXPECT_EQ(rig.cam(0).failImages.back(), std::make_pair(1, 0));
    EXPECT_EQ(rig.cam(0).blinks, 1);
    EXPECT_EQ(rig.cam(1).blinks, 0);
    EXPECT_TRUE(rig.state.anyCameraNG);
    // the NG picture goes to the saver with its verdict, the counters are written
    // with it (the alarm may never be answered)
    EXPECT_EQ(gisSaveFail[0][1][0], 1);
    EXPECT_EQ(rig.countWrites, 2);
    // detection stays stopped: a new edge arms nothing
    rig.pulseInputs(kIn0, 200);
    EXPECT_FALSE(rig.active(CycleTimer::Step, 0));
}

// The standing NGs are marked before the alarm's record line is asked for (the
// store writer writes in the order asked): a record that holds an alarm's line
// has its marker written first, so a start after a kill at any moment records
// how that alarm ended. An alarm a cycle stands, and a new NG a re-detection
// finds on a camera that was OK.
TEST(Verdict, TheStandingMarkerIsAskedForBeforeTheAlarmsLine)
{
    const auto marker = [](StandingAlarmMarker::Set set) { return QString("marker: %1").arg(set); };
    const StandingAlarmMarker::Set first = StandingAlarmMarker::bit(0, 1), both = first | StandingAlarmMarker::bit(1, 1);
    struct Case
    {
        const char* what;
        std::function<void(CycleRig&)> run;
        QStringList asked;
    };
    const Case cases[] = {
        {"a cycle's NG stands the alarm",
         [](CycleRig& rig) {
             rig.cam(0).verdicts = {true, false};
             rig.cam(1).verdicts = {true, true};
             fullCycle(rig);
         },
         {marker(first), "record: Camera 1 Alarm"}},
        {"a re-detection finds an NG on a camera that was OK",
         [](CycleRig& rig) {
             rig.cam(0).verdicts = {true, false, false};
             rig.cam(1).verdicts = {true, true, false};
             fullCycle(rig);
             rig.asked.clear();
             rig.state.camStepState[1][1] = StepVerdict::kReDetectedFromOk;
             editorReCheck(rig);
         },
         {marker(both), "record: Camera 2 Alarm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleRig rig(2);
        c.run(rig);
        EXPECT_EQ(rig.asked.join(" | ").toStdString(), c.asked.join(" | ").toStdString());
    }
}

// The record's alarm line names every NG camera, separated as each language
// lists, with the alarm word apart from the last name; an alarm of the
// temperatures alone is the word alone.
TEST(Verdict, AlarmRecordLineInEveryLanguage)
{
    CycleRig rig;   // the program's text table
    struct Case
    {
        int lan;
        int cameras;   // bits
        const char* line;
    };
    const Case cases[] = {
        {1, 0b1, "Camera 1 Alarm"},
        {1, 0b101, "Camera 1, Camera 3 Alarm"},
        {1, 0, "Alarm"},
        {0, 0b101, "1号相机、3号相机报警"},
        {0, 0, "报警"},
        {2, 0b110, "2號相機、3號相機警報"},
        {3, 0b1, "1号カメラ アラーム"},
        {3, 0b11, "1号カメラ、2号カメラ アラーム"},
        {3, 0, "アラーム"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepVerdict::AlarmRecordText(c.cameras, 3, c.lan).toStdString(), c.line) << c.lan << " " << c.cameras;
    // a bit beyond the cameras in use names none
    EXPECT_EQ(StepVerdict::AlarmRecordText(0b1001, 3, 1).toStdString(), "Camera 1 Alarm");
}

TEST(Verdict, MouldReDetections)
{
    struct Case
    {
        const char* name;
        std::deque<bool> mould;   // verdicts of the mould inspections
        bool alarm;
        int sent;                 // step results reported to the server link
    };
    const Case cases[] = {
        {"three NG: two re-detections, then the alarm", {false, false, false}, true, 2},
        {"OK on the second re-detection", {false, false, true}, false, 2},
        {"OK on the first re-detection", {false, true}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        rig.para().reDetectTimes = 2;
        rig.cam(0).verdicts = {true};
        rig.cam(0).verdicts.insert(rig.cam(0).verdicts.end(), c.mould.begin(), c.mould.end());
        fullCycle(rig);
        rig.passes(3);
        EXPECT_EQ(rig.cam(0).inspected.size(), 1 + c.mould.size());
        EXPECT_EQ(rig.state.reDetecting, 0);
        EXPECT_EQ(rig.state.viewState == 2, c.alarm);
        EXPECT_EQ(rig.state.detectState, c.alarm ? 3 : 1);
        // the alarm output goes on only with the last NG; the clamp stays locked meanwhile
        const int last = c.alarm ? kClamp | kAlarm : 0;
        EXPECT_EQ(rig.outputWords, std::vector<int>({kClamp | kEjector, kClamp, last}));
        EXPECT_EQ(rig.records, c.alarm ? QStringList({"Camera 1 Alarm"}) : QStringList());
        // the NG picture is taken once, when no re-detection is left
        EXPECT_EQ(int(rig.cam(0).recentNG.size()), c.alarm ? 1 : 0);
        // the server hears a step only when no re-detection is left for it
        EXPECT_EQ(rig.link.filter("detect").size(), c.sent);
    }
}

TEST(Verdict, PulseModeOutputsAndTheirEnd)
{
    struct Case
    {
        bool ok;
        int word;
    };
    for (const Case c : {Case{true, kEjector}, Case{false, kClamp | kAlarm}}) {
        SCOPED_TRACE(c.ok);
        CycleRig rig;
        rig.para().isOkNgPulse = 1;
        rig.para().clampPulse = 5;
        rig.para().reDetectTimes = 3;   // no re-detection in pulse mode
        rig.cam(0).verdicts = {true, c.ok};
        edge(rig, kIn0);
        EXPECT_EQ(rig.outputs(), 0);   // the cycle start drives nothing in pulse mode
        rig.advance(3000);
        EXPECT_EQ(rig.outputs(), c.word);
        EXPECT_EQ(rig.state.detectState, 1);   // NG never stops detection here
        EXPECT_EQ(rig.state.reDetecting, 0);
        rig.advance(499);
        EXPECT_EQ(rig.outputs(), c.word);
        rig.advance(1);
        EXPECT_EQ(rig.outputs(), 0);
    }
}

TEST(Verdict, ProductNgPulseDrivesTheRegionsNgOutputs)
{
    CycleRig rig;
    rig.para().isEjectorPulseNG = 1;
    rig.para().ejectorPulse = 3;
    rig.cam(0).verdicts = {false, true};
    rig.cam(0).ngOutputs = 0b0101;   // NG regions with output numbers 0 and 2
    edge(rig, kIn0);
    EXPECT_EQ(rig.outputs(), kClamp);   // the ejector stays free at the start
    rig.advance(1000);
    EXPECT_EQ(rig.outputs(), kClamp | kEjector | 1 << 4 | 1 << 6);
    EXPECT_EQ(rig.state.viewState, 1);   // result shown, no alarm
    EXPECT_EQ(rig.state.detectState, 1);
    // the NG picture went to the saver with its verdict
    EXPECT_EQ(rig.state.camStepState[0][0], StepVerdict::kIdle);
    EXPECT_EQ(gisSaveFail[0][0][0], 1);
    rig.advance(299);
    EXPECT_EQ(rig.outputs() & 0xF2, kEjector | 1 << 4 | 1 << 6);
    rig.advance(1);
    EXPECT_EQ(rig.outputs(), kClamp);
    rig.advance(2000);   // the mould step still runs
    EXPECT_EQ(rig.cam(0).inspected, std::vector<int>({0, 1}));
    // each step's templates and training asked for before it is inspected
    EXPECT_EQ(rig.cam(0).prepared, std::vector<int>({0, 1}));
    EXPECT_EQ(rig.cam(0).unprepared, 0);
    EXPECT_TRUE(rig.records.isEmpty());
}

TEST(Verdict, OkProductAfterStandingProductAlarmArmsTheMouldAtOnce)
{
    CycleRig rig;
    rig.cam(0).verdicts = {false};
    edge(rig, kIn0);
    rig.advance(1000);
    ASSERT_EQ(rig.state.viewState, 2);
    EXPECT_EQ(rig.outputs(), kClamp | kEjector | kAlarm);
    EXPECT_FALSE(rig.active(CycleTimer::Step, 1));   // the alarm stopped the mould countdown

    // edges are not taken while the alarm stands
    rig.pulseInputs(kIn1, 100);
    EXPECT_EQ(rig.editorReChecks, 0);

    editorReCheck(rig);   // the operator's re-detect comes back OK
    EXPECT_EQ(rig.state.viewState, 1);
    EXPECT_EQ(rig.state.detectState, 1);
    EXPECT_EQ(rig.outputs(), kClamp);   // alarm and ejector lock off
    EXPECT_TRUE(rig.link.contains("alarm cleared"));
    // the NG picture went with its verdict, the re-detection's OK picture goes now
    EXPECT_EQ(gisSaveFail[0][0][0], 1);
    EXPECT_EQ(gisSaveFail[0][0][1], 1);
    EXPECT_EQ(rig.records, QStringList({"Camera 1 Alarm", "Camera 1 alarm cleared: Re-detected"}));
    EXPECT_EQ(rig.state.camStepState[0][0], 0);
    rig.advance(100);
    EXPECT_TRUE(rig.active(CycleTimer::Step, 1));
    EXPECT_NEAR(rig.state.stepRemain[1], 2.0f, 1e-4);   // its own delay
    rig.advance(2000);
    EXPECT_EQ(rig.cam(0).inspected, std::vector<int>({0, 0, 1}));
    EXPECT_EQ(rig.outputs(), 0);
}

TEST(Verdict, OkMouldReDetectionClearsTheAlarmAndRestartsDetection)
{
    CycleRig rig;
    rig.cam(0).verdicts = {true, false};
    fullCycle(rig);
    ASSERT_EQ(rig.state.viewState, 2);
    editorReCheck(rig);
    EXPECT_EQ(rig.state.detectState, 1);
    EXPECT_EQ(rig.outputs(), 0);
    EXPECT_TRUE(rig.link.contains("alarm cleared"));
    EXPECT_TRUE(rig.link.contains("alarm finish"));
    // the NG picture went with its verdict; the OK picture that cleared the alarm
    // gets its caption and goes now; the clearing is recorded
    EXPECT_EQ(rig.cam(0).failImages, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(rig.cam(0).updatedImages, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(gisSaveFail[0][1][0], 1);
    EXPECT_EQ(gisSaveFail[0][1][1], 1);
    EXPECT_EQ(rig.records, QStringList({"Camera 1 Alarm", "Camera 1 alarm cleared: Re-detected"}));
}

TEST(Verdict, CycleStartLocksByTheCutSwitches)
{
    struct Case
    {
        const char* name;
        int preCut, cutClampMoldAlarm, ejPulseNG, cutEjProdAlarm, noEjCtrl, prodDetect;
        int word;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 0, 1, kClamp | kEjector},
        {"pre-cut leaves the clamp", 5, 0, 0, 0, 0, 1, kEjector},
        {"late clamp lock", 0, 1, 0, 0, 0, 1, kEjector},
        {"ejector pulse on product NG", 0, 0, 1, 0, 0, 1, kClamp},
        {"cut ejector on product alarm", 0, 0, 0, 1, 0, 1, kClamp},
        {"no ejector control", 0, 0, 0, 0, 1, 1, kClamp},
        {"no product step", 0, 0, 0, 0, 0, 0, kClamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        WizardPara& p = rig.para();
        p.preCut = c.preCut;
        p.isCutClampMoldAlarm = c.cutClampMoldAlarm;
        p.isEjectorPulseNG = c.ejPulseNG;
        p.isCutEjectorProdAlarm = c.cutEjProdAlarm;
        p.isNoEjectorCtrl = c.noEjCtrl;
        p.isProdDetect = c.prodDetect;
        rig.replan();
        rig.port->IOSetOut(4, 1);   // an NG output left on
        rig.port->IOFlashOut();
        edge(rig, kIn0);
        const int ngLeft = (c.ejPulseNG || c.cutEjProdAlarm) ? 0 : 1 << 4;
        EXPECT_EQ(rig.outputs(), c.word | ngLeft);
    }
}

TEST(Verdict, SafetyDoorReDetectsTheMouldAndLocksTheClampOnItsAlarm)
{
    CycleRig rig;
    rig.para().isDoorTrigDetect = 1;
    rig.cycle->Run();
    rig.cam(0).verdicts = {false};
    rig.pulseInputs(kIn1, 100);
    EXPECT_EQ(rig.cam(0).inspected, std::vector<int>({1}));
    EXPECT_EQ(rig.state.viewState, 2);
    EXPECT_EQ(rig.state.doorTriggerRun, 0);
    EXPECT_EQ(rig.outputs(), kClamp | kAlarm);
}

TEST(Verdict, PicturesAndStatistics)
{
    struct Case
    {
        const char* name;
        int picNumOK, picNumNG, pulse;
        bool mouldOk;
        int okFlag, ngFlag;   // of camera 0, step 1
        int statistics;       // entries counted over the cycle
    };
    const Case cases[] = {
        {"OK pictures kept", 20, 100, 0, true, 1, 0, 2},
        {"no OK pictures: none, and no statistics", 0, 100, 0, true, 0, 0, 0},
        {"pulse-mode NG goes to the saver at once", 20, 100, 1, false, 0, 1, 2},
        {"no NG pictures", 20, 0, 1, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        gPicNumOK = c.picNumOK;
        gPicNumNG = c.picNumNG;
        rig.para().isOkNgPulse = c.pulse;
        rig.cam(0).verdicts = {true, c.mouldOk};
        fullCycle(rig);
        EXPECT_EQ(gisSaveFail[0][1][1], c.okFlag);
        EXPECT_EQ(gisSaveFail[0][1][0], c.ngFlag);
        EXPECT_EQ(rig.state.camStepState[0][1], 0);
        EXPECT_EQ(rig.statistics.size(), c.statistics);
        // the mould result of camera 0 at 09:xx, counted with its picture
        const bool mouldCounted = c.mouldOk ? c.picNumOK > 0 : c.picNumNG > 0;
        EXPECT_EQ(rig.statistics.contains(QString("9 %1 0 1").arg(c.mouldOk)), mouldCounted);
    }
}

// The main screen's NG / Total of a camera counts the same results as the
// statistics: each camera result of a cycle once, the NG as soon as its alarm
// stands, and a re-detection that clears the alarm adds nothing.
TEST(Verdict, CameraCountsAreTheStatisticsResults)
{
    struct Case
    {
        const char* name;
        int pulse;
        std::deque<bool> verdicts;   // camera 0: product, mould, then re-detections
        int reDetect;                // "Re-Mold"
        bool editorReCheck;          // the operator re-detects, judged OK
        int all, failed;             // camera 0's counts after the cycle
    };
    const Case cases[] = {
        {"OK cycle", 0, {true, true}, 0, false, 2, 0},
        {"standing alarm counts its NG at once", 0, {true, false}, 0, false, 2, 1},
        {"cleared by the operator's re-detection", 0, {true, false, true}, 0, true, 2, 1},
        {"automatic re-detections count once", 0, {true, false, false, false}, 2, false, 2, 1},
        {"pulse-mode NG", 1, {true, false}, 0, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        for (int i = 0; i < kMaxCamera; ++i)
            gAllNum[i] = gFailNum[i] = 0;
        gPicNumOK = 20;
        gPicNumNG = 100;
        gisUseStatistics = 1;
        rig.para().isOkNgPulse = c.pulse;
        rig.para().reDetectTimes = c.reDetect;
        rig.cam(0).verdicts = c.verdicts;
        fullCycle(rig);
        rig.passes(3);
        if (c.editorReCheck)
            editorReCheck(rig);
        EXPECT_EQ(gAllNum[0], c.all);
        EXPECT_EQ(gFailNum[0], c.failed);
        const QStringList camera0 = rig.statistics.filter(QRegularExpression("^\\d+ \\d 0 \\d$"));
        EXPECT_EQ(camera0.size(), c.all) << rig.statistics.join(", ").toStdString();
        EXPECT_EQ(camera0.filter(QRegularExpression(" 0 0 \\d$")).size(), c.failed);
    }
}

// The end of the review after learning ("End Set", the editor closed): the
// learning pictures were judged by nobody, so the clamp stays locked until the
// next cycle's verdict, and the display's end re-teaches every step.
TEST(Verdict, ReturnFromReTeachingKeepsTheClampAndReTeachesAtTheDisplayEnd)
{
    CycleRig rig;
    fullCycle(rig);
    ASSERT_EQ(rig.outputs() & 1, 0) << "an OK cycle freed the clamp";
    rig.state.detectState = 2;   // learning
    rig.state.viewState = 0;     // the editor has closed
    rig.cycle->verdict().BackTrain();
    EXPECT_TRUE(gisReTrain);
    EXPECT_EQ(rig.state.detectState, 1);
    EXPECT_EQ(rig.outputs() & 1, 1) << "the clamp lock is on again";
    rig.advance(2000);
    EXPECT_FALSE(gisReTrain);
    EXPECT_EQ(rig.cam(0).retrained, std::vector<int>({0, 1}));
    EXPECT_EQ(rig.outputs() & 1, 1);
    fullCycle(rig);
    EXPECT_EQ(rig.outputs() & 1, 0) << "a judged cycle frees it";
}

TEST(Verdict, NothingWhileEditingRightAfterLearning)
{
    CycleRig rig;
    gFromTrain = 1;
    rig.cam(0).ok = false;
    rig.cycle->verdict().CheckNG();
    EXPECT_EQ(rig.state.viewState, 0);
    EXPECT_FALSE(rig.state.anyCameraNG);
    EXPECT_TRUE(rig.link.isEmpty());
    gFromTrain = 0;
}

TEST(Verdict, BoardTemperatureAlarm)
{
    // Bounds as the temperature table stores them: tenths of a degree, here 20.0 to 80.0.
    WizardPara p;
    p.isTempAlarm = 1;
    for (int z = 0; z < 8; ++z) {
        p.tempStatMin[z] = 200;
        p.tempStatMax[z] = 800;
    }
    struct Case
    {
        int on;
        int zone3;   // tenths of a degree, as the board reads them
        bool alarm;
    };
    for (const Case c : {Case{1, 500, false}, Case{1, 200, false}, Case{1, 800, false}, Case{1, 199, true},
                         Case{1, 801, true}, Case{1, 1000, true}, Case{1, 0, true}, Case{0, 2000, false}}) {
        SCOPED_TRACE(c.zone3);
        p.isTempAlarm = c.on;
        int channels[8] = {500, 500, 500, c.zone3, 500, 500, 500, 500};
        EXPECT_EQ(StepVerdict::BoardTemperatureAlarm(p, channels), c.alarm);
    }
}

TEST(Verdict, TemperatureAlarmBlinksOneSecondInFiveAndFailsTheMould)
{
    CycleRig rig;
    rig.para().isTempAlarm = 1;
    for (int z = 0; z < 8; ++z)
        rig.para().tempStatMax[z] = 1000;   // 100.0 degrees
    gFTemp[2] = 1500;   // 150.0 degrees
    rig.cycle->Run();
    for (int period = 0; period < 2; ++period) {
        rig.cycle->verdict().CheckTemp();
        EXPECT_TRUE(gisTempAlarm);
        rig.advance(100);
        EXPECT_TRUE(rig.out(2));
        rig.advance(1000);
        EXPECT_FALSE(rig.out(2));
        rig.advance(3900);
    }
    // the mould step fails on it
    fullCycle(rig);
    EXPECT_EQ(rig.state.viewState, 2);
    EXPECT_EQ(rig.records, QStringList({"Alarm"}));
    // with the alarm standing the blink leaves the alarm output on
    rig.cycle->verdict().CheckTemp();
    rig.advance(2000);
    EXPECT_TRUE(rig.out(2));

    gFTemp[2] = 500;
    rig.cycle->verdict().CheckTemp();
    EXPECT_FALSE(gisTempAlarm);
    gFTemp[2] = 0;
}

// The return to detection after the last template was sampled: nothing has been
// judged on the new templates, so no word the board is sent frees the clamp the
// sampling cycle locked.
TEST(Verdict, ReSamplingTemplatesReturnsToDetection)
{
    CycleRig rig(2);
    rig.state.detectState = 2;
    rig.cam(0).reSample[1] = true;
    rig.cam(1).reSample[1] = true;
    rig.port->IOSetOut(0, 1);   // as the sampling cycle's trigger locked it
    rig.port->IOFlashOut();
    rig.outputWords.clear();
    rig.cycle->verdict().RunAlgorithm(0, 1);
    EXPECT_EQ(rig.state.detectState, 2);
    EXPECT_TRUE(rig.checkAreas.empty());
    rig.cycle->verdict().RunAlgorithm(1, 1);
    EXPECT_EQ(rig.cam(0).reTrainImages, std::vector<int>({1}));
    EXPECT_EQ(rig.cam(1).reTrainImages, std::vector<int>({1}));
    EXPECT_TRUE(rig.cam(0).inspected.empty());
    EXPECT_EQ(rig.link.filter("sync").size(), 2);
    EXPECT_EQ(rig.checkAreas, std::vector<int>({0}));
    EXPECT_EQ(rig.outputs(), kClamp);
    for (int word : rig.outputWords)
        EXPECT_TRUE(word & kClamp) << "a word freed the clamp: " << ::testing::PrintToString(rig.outputWords);
}
