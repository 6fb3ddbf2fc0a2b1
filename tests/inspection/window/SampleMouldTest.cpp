// The build's taught sample at work: the main window on a program folder laid
// out by the built mkdefaults with the sample camera simulation, the two MVS
// cameras of that file behind the stand-in, and the board simulator as the
// moulding machine. The test hands every camera one picture per step, so it
// knows which picture each verdict judged, and the stand-in names the pictures
// that hold a part left in the mould. Over 30 cycles each such picture is NG
// (alarm, clamp held, the region of its cavity failed and blinking), answered
// with "Re-detected" on that camera's next picture, and every other picture is OK. The
// screen with an NG standing goes to <build>/screenshots/.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "CameraCore/CameraDiscovery.h"
#include "app/Globals.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/view/SampleTeaching.h"
#include "inspection/window/AlarmViewGate.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/editor/EditorRules.h"
#include "platform/mvs/MvsSim.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenTap.h"

namespace {

constexpr int kCycles = 30;
constexpr int kWaitMs = 10000;
constexpr int kClamp = 1, kAlarm = 4;   // output bits

struct Verdict
{
    int cycle;
    int step;
    int camera;
    int picture;   // the stand-in's picture number
    int cavity;    // where the picture holds a left-over part, -1 none
    bool ok;
};

class SampleMould : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the program folder as the build lays it out, sample included
        const QString app = TempProgramFolder::builtAppDir();
        const QString mkdefaults = QDir(app).absoluteFilePath("../tools/mkdefaults/mkdefaults");
        ASSERT_TRUE(QFileInfo(mkdefaults).isExecutable()) << mkdefaults.toStdString();
        QProcess mk;
        mk.start(mkdefaults, {f.folder.path(), "--camera-sim", QDir(app).filePath("camera-sim.json")});
        ASSERT_TRUE(mk.waitForFinished(60000));
        ASSERT_EQ(mk.exitCode(), 0) << mk.readAllStandardError().toStdString();
        ASSERT_TRUE(SampleTeaching::HasRegions(f.folder.path()));

        // the stand-in reads the folder's camera simulation, as under ./run.sh;
        // its cameras send a picture only when the test hands one over
        oldSim = qgetenv("MOLDMONITOR_CAMERA_SIM");
        qputenv("MOLDMONITOR_CAMERA_SIM", f.folder.file("camera-sim.json").toLocal8Bit());
        mvssim::Reset();
        mvssim::Sim().reload();
        mvssim::SetAutoDelivery(false);
        CameraPrototypeFactories families = defaultCameraPrototypeFactories();
        families.analog = nullptr;
        cameraPrototypeFactories() = families;

        ASSERT_TRUE(board.start());

        RoVaRudazo::overrideScreenSize(QSize(SampleTeaching::kScreenW, SampleTeaching::kScreenH));
        const bool built = f.build();
        RoVaRudazo::overrideScreenSize(QSize());
        ASSERT_TRUE(built);
        w = f.win();
        ASSERT_EQ(numCamera, 2);
        for (int c = 0; c < 2; ++c) {
            serials.push_back(view(c)->sn);
            ASSERT_EQ(view(c)->pLiveBlock->roiCount[0], SampleTeaching::kRegions);
            ASSERT_EQ(view(c)->pLiveBlock->roiCount[1], SampleTeaching::kRegions);
        }
        w->show();
        gpControlIO->InitIOThread();
        ASSERT_TRUE(board.holdsPublished());
        // the second camera runs one picture ahead, so that its parts come on the other step
        hand(1);
    }
    void TearDown() override
    {
        f.destroy();
        board.stop();
        mvssim::SetAutoDelivery(true);
        mvssim::Reset();
        if (oldSim.isNull())
            qunsetenv("MOLDMONITOR_CAMERA_SIM");
        else
            qputenv("MOLDMONITOR_CAMERA_SIM", oldSim);
        gShowW = 1920;
        gShowH = 1080;
    }

    CammerWidget* view(int i) const { return static_cast<CammerWidget*>(w->pages[i]); }
    DrawROIWidget* editor() const { return static_cast<DrawROIWidget*>(w->pages[RoVaRudazo::kPageEditor]); }
    // The last output word the board was sent (-1: none yet).
    int word()
    {
        const std::vector<int> words = board.received();
        return words.empty() ? -1 : words.back();
    }

    // One picture of camera c to its view; the passes pull it within 100 ms.
    void hand(int c)
    {
        ASSERT_TRUE(mvssim::DeliverFrame(serials[size_t(c)]));
        shown[c] = next[c]++;
    }
    void handAll() { handAndWait({0, 1}); }
    // One picture to each of the cameras, and the passes have taken them.
    void handAndWait(const std::vector<int>& cameras)
    {
        int marks[2] = {w->camFrameCount[0], w->camFrameCount[1]};
        for (int c : cameras)
            hand(c);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (int c : cameras)
                    if (w->camFrameCount[c] <= marks[c])
                        return false;
                return true;
            },
            kWaitMs))
            << "the views did not take their pictures";
    }
    int cavityOf(int c, int picture)
    {
        return mvssim::Sim().find(serials[size_t(c)])->leftOverCavity(picture);
    }

    // The verdicts of step s, as the views hold them after the step fired.
    void note(int cycle, int s)
    {
        for (int c = 0; c < 2; ++c) {
            const Verdict v{cycle, s, c, shown[c], cavityOf(c, shown[c]), view(c)->cameraOK};
            EXPECT_EQ(v.ok, v.cavity < 0) << "cycle " << cycle << " step " << s << " camera " << c + 1
                                           << " picture " << v.picture << (v.ok ? " with a part: OK" : " empty: NG");
            verdicts.push_back(v);
        }
    }

    // An NG stands: what the operator and the machine see.
    void checkStandingNg(const Verdict& v)
    {
        SCOPED_TRACE(::testing::Message() << "cycle " << v.cycle << " step " << v.step << " camera " << v.camera);
        EXPECT_EQ(w->viewState, 2);
        EXPECT_EQ(w->detectState, 3);
        EXPECT_TRUE(testsupport::waitUntil([&] { return (word() & (kClamp | kAlarm)) == (kClamp | kAlarm); },
                                           kWaitMs))
            << "board word " << word();
        for (int r = 0; r < SampleTeaching::kRegions; ++r)
            EXPECT_EQ(view(v.camera)->roiOK[v.step][r], r != v.cavity) << "region " << r;
        ASSERT_NE(view(v.camera)->pAlarmTimer, nullptr);
        EXPECT_TRUE(view(v.camera)->pAlarmTimer->isActive()) << "the failed region blinks";
        // the view comes once what the operator's last tap did has stood on screen
        clock.advanceMs(AlarmViewGate::kTapShownMs);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !editor()->isHidden(); }, 3000))
            << "the editor panel offers the answers";
    }

    // The operator taps "Re-detected" on the editor panel, once it has stood long
    // enough to take a touch.
    void tapReDetected()
    {
        testsupport::letGoneBoxesPass(&clock);
        QWidget* button = editor()->controls[EditorRules::kReCheck];
        ASSERT_NE(button, nullptr);
        const QPoint at = button->mapTo(w, button->rect().center());
        QWidget* hit = w->childAt(at);
        ASSERT_EQ(hit, button) << "the button is on top where the operator taps";
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(w, at));
    }

    // Mean brightness and red share of a rectangle of the window's picture.
    static double brightness(const QImage& shot, const QRect& r)
    {
        double sum = 0;
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); y += 4)
            for (int x = r.left(); x <= r.right(); x += 4, ++n)
                sum += qGray(shot.pixel(x, y));
        return n ? sum / n : 0;
    }
    static int redPixels(const QImage& shot, const QRect& r)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    }
    // Region r of camera c on the window's picture.
    QRect onScreen(int c, int step, int r)
    {
        CammerWidget* v = view(c);
        const QRect show = v->pLiveBlock->rect[step][r].showRect;
        const double sx = double(v->width()) / gShowW, sy = double(v->height()) / gShowH;
        const QPoint o = v->mapTo(w, QPoint(0, 0));
        return QRect(QPoint(o.x() + int(show.left() * sx), o.y() + int(show.top() * sy)),
                     QPoint(o.x() + int(show.right() * sx), o.y() + int(show.bottom() * sy)));
    }
    void screenshotOfStandingNg(const Verdict& v)
    {
        // the failed region in its red phase
        ASSERT_TRUE(testsupport::waitUntil([&] { return view(v.camera)->blinkPhase == 1; }, 3000));
        w->repaint();
        const QImage shot = w->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(1920, 1080));
        const QString dir = QDir(TempProgramFolder::builtAppDir()).absoluteFilePath("../screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath("sample-mould-ng.png")));
        // both cameras' pictures are there, not black
        for (int c = 0; c < 2; ++c) {
            const QRect area(view(c)->mapTo(w, QPoint(0, 0)), view(c)->size());
            EXPECT_GT(brightness(shot, area.intersected(shot.rect())), 40.0) << "camera " << c + 1;
        }
        // the failed cavity is framed in red, an empty one is not
        const QRect failed = onScreen(v.camera, v.step, v.cavity).adjusted(-3, -3, 3, 3);
        const QRect passed = onScreen(v.camera, v.step, (v.cavity + 1) % 4).adjusted(-3, -3, 3, 3);
        EXPECT_GT(redPixels(shot, failed), 100);
        EXPECT_LT(redPixels(shot, passed), 20);
        shotTaken = true;
    }

    // Step s has fired or was stopped by an NG of another step.
    bool stepDone(int s) const { return !w->stepTimer[s]->isActive(); }

    MainWindowFixture f;
    // the time the alarm panel holds its touches runs on it
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))};
    BoardRig board{kWaitMs};
    IOBoardSim& sim = board.sim;
    RoVaRudazo* w = nullptr;
    QByteArray oldSim;
    std::vector<std::string> serials;
    int next[2] = {0, 0};
    int shown[2] = {-1, -1};
    std::vector<Verdict> verdicts;
    bool shotTaken = false;
};

}  // namespace

TEST_F(SampleMould, ThirtyCyclesLeftOverPartsAreNgAndEmptyMouldsOk)
{
    int ngSeen = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(::testing::Message() << "cycle " << cycle);
        const auto began = std::chrono::steady_clock::now();
        // the mould opens: both steps are armed; each gets its own picture
        sim.setInput(0, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return w->stepTimer[0]->isActive(); }, kWaitMs));
        sim.setInput(0, false);
        handAll();
        for (int s = 0; s < 2; ++s) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return stepDone(s); }, kWaitMs)) << "step " << s;
            note(cycle, s);
            const bool ng = !verdicts[verdicts.size() - 1].ok || !verdicts[verdicts.size() - 2].ok;
            if (!ng) {
                if (s == 0)
                    handAll();   // the mould step's picture
                continue;
            }
            ++ngSeen;
            for (size_t k = verdicts.size() - 2; k < verdicts.size(); ++k)
                if (!verdicts[k].ok && verdicts[k].cavity >= 0)
                    checkStandingNg(verdicts[k]);
            if (!shotTaken) {
                const Verdict& v = verdicts[verdicts.size() - 2].ok ? verdicts.back() : verdicts[verdicts.size() - 2];
                if (v.cavity >= 0)
                    screenshotOfStandingNg(v);
            }
            // the part is taken out: the NG cameras' next pictures come, and the operator
            // re-detects (judged at once; a picture with a part is NG again)
            for (int answer = 0; w->viewState == 2; ++answer) {
                ASSERT_LT(answer, 3) << "the alarm clears on an empty mould";
                std::vector<int> ngCameras;
                for (size_t k = verdicts.size() - 2; k < verdicts.size(); ++k)
                    if (!verdicts[k].ok)
                        ngCameras.push_back(verdicts[k].camera);
                handAndWait(ngCameras);
                tapReDetected();
                note(cycle, s);
                for (size_t k = verdicts.size() - 2; k < verdicts.size(); ++k)
                    if (!verdicts[k].ok && verdicts[k].cavity >= 0)
                        checkStandingNg(verdicts[k]);
            }
            EXPECT_EQ(w->detectState, 1);
            EXPECT_TRUE(testsupport::waitUntil([&] { return (word() & kAlarm) == 0; }, kWaitMs));
            if (s == 0) {
                // the product alarm cleared: the mould step is armed at once with its own delay
                ASSERT_TRUE(testsupport::waitUntil([&] { return w->stepTimer[1]->isActive(); }, kWaitMs));
                handAll();
            }
        }
        // the mould closes: the clamp is free again (or a true doubt of the link holds it)
        ASSERT_TRUE(testsupport::waitUntil([&] { return bool(board.clampFree(began)); }, kWaitMs)) << word();
    }

    int partPictures = 0;
    std::set<int> partCameras, partSteps;
    for (const Verdict& v : verdicts)
        if (v.cavity >= 0) {
            ++partPictures;
            partCameras.insert(v.camera);
            partSteps.insert(v.step);
        }
    std::cout << "[ figures  ] " << verdicts.size() << " verdicts in " << kCycles << " cycles, " << partPictures
              << " on pictures with a left-over part, " << ngSeen << " NG standing" << std::endl;
    EXPECT_EQ(partCameras.size(), 2u) << "both cameras showed left-over parts";
    EXPECT_EQ(partSteps.size(), 2u) << "the product and the mould step met left-over parts";
    EXPECT_GT(ngSeen, 0);
    EXPECT_TRUE(shotTaken);
}
