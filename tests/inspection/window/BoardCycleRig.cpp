#include "tests/inspection/window/BoardCycleRig.h"

#include <QMutexLocker>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/StepVerdict.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/inspection/window/MainWindowFleetCamera.h"
#include "tests/support/EventWait.h"

namespace {
constexpr const char* kDeviceVariable = "MOLDMONITOR_SERIAL_DEVICE";
}  // namespace

BoardRig::BoardRig(int waitMs) : waitMs_(waitMs)
{
    sim.setOutputListener([this](const IOBoardSim::Command& c) {
        std::lock_guard<std::mutex> lock(m_);
        if (words_.empty() || words_.back() != c.value)
            words_.push_back(c.value);
    });
}

BoardRig::~BoardRig()
{
    sim.stop();
    sim.setOutputListener(nullptr);
}

bool BoardRig::start(const std::function<void(IOBoardSim&)>& configure)
{
    if (!sim.open())
        return false;
    if (configure)
        configure(sim);
    sim.start();
    qputenv(kDeviceVariable, sim.path().c_str());
    return true;
}

void BoardRig::stop()
{
    sim.stop();
    qunsetenv(kDeviceVariable);
}

std::vector<int> BoardRig::received() const
{
    std::lock_guard<std::mutex> lock(m_);
    return words_;
}

void BoardRig::clearWords()
{
    std::lock_guard<std::mutex> lock(m_);
    words_.clear();
}

std::vector<IOBoardSim::Command> BoardRig::since(size_t from) const
{
    const auto all = sim.commands();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
}

int BoardRig::outputFrames(const std::vector<IOBoardSim::Command>& commands)
{
    int n = 0;
    for (const auto& c : commands)
        n += c.command == 1;
    return n;
}

std::vector<int> BoardRig::cycle()
{
    clearWords();
    sim.setInput(0, true);
    EXPECT_TRUE(testsupport::waitUntil([this] { return received().size() >= 3; }, waitMs_))
        << "words so far: " << ::testing::PrintToString(received());
    sim.setInput(0, false);
    testsupport::settle(300);
    return received();
}

bool BoardRig::holdsPublished()
{
    return testsupport::waitUntil(
        [this] {
            QMutexLocker lock(pMutexIO);
            return sim.outputWord() == gDataOut;
        },
        waitMs_);
}

void setQuickSteps()
{
    gpWPara->trigInDelay[0] = 2;
    gpWPara->trigInDelay[1] = 4;
    gpWPara->motionCorrect = -1;
}

void installFleetCameras(int found, int width, int height)
{
    FleetCamera::Plan plan;
    plan.found = found;
    plan.width = width;
    plan.height = height;
    FleetCamera::install(plan);
}

QString teachWhiteSpotStep(CammerWidget& view, bool withEditBlock)
{
    CammerSingleton& b = *view.pLiveBlock;
    b.roiCount[1] = 1;
    b.funcType[1][0] = kFuncWhite;
    b.sensitivity[1][0] = 200;
    b.area[1][0] = 10;
    b.shapeType[1][0] = kShapeRect;
    b.rect[1][0].showRect = QRect(QPoint(int(40 * view.fullScaleX), int(40 * view.fullScaleY)),
                                  QPoint(int(280 * view.fullScaleX), int(200 * view.fullScaleY)));
    const CammerSingleton::MaskTarget target{view.fullScaleX, view.fullScaleY, view.roiMask};
    const QString fault = b.BuildRegion(1, 0, target);
    if (!fault.isEmpty())
        return fault;
    if (withEditBlock)
        *view.pEditBlock = b;
    view.pRecong->VarTrain(1);
    return QString();
}

void reDetectMouldStep(RoVaRudazo& win)
{
    win.ResetRun();
    win.camStepState[0][1] = StepVerdict::kReDetected;
    win.RunAlgorithm(0, 1);
    win.tempAlarmSkip = true;
    win.CheckNG();
}

PictureStream::PictureStream(int width, int height, int cameras)
    : width_(width), height_(height), spots_(size_t(cameras), false)
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { deliver(); });
}

void PictureStream::setSpot(int camera, bool on) { spots_[size_t(camera)] = on; }

void PictureStream::deliver()
{
    for (size_t c = 0; c < spots_.size(); ++c) {
        FleetCamera* cam = FleetCamera::camera(int(c));
        if (!cam)
            continue;
        std::vector<unsigned char> picture(size_t(width_) * height_, 30);
        if (spots_[c])
            for (int y = 100; y < 110; ++y)
                for (int x = 150; x < 160; ++x)
                    picture[size_t(y) * width_ + x] = 255;
        cam->DeliverFrame(picture.data(), picture.size());
    }
}

void PictureStream::start(int periodMs) { timer_.start(periodMs); }

void PictureStream::stop() { timer_.stop(); }
