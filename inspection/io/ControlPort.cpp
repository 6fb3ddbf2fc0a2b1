#include "inspection/io/ControlPort.h"

#include <QMutex>
#include <QMutexLocker>

#include "app/Globals.h"
#include "app/IOBoard.h"
#include "app/WizardPara.h"
#include "inspection/io/IOThread.h"
#include "inspection/window/RoVaRudazo.h"

int gDataIn = 0;
int gDataOut = 0;
std::atomic<int> gFTemp[16] = {};
int gIOID = 0;
bool gisSafeDoorOpen = false;

namespace {

constexpr int kClampLockOutput = 0;
constexpr int kSafetyDoorInput = 1;
constexpr int kAlarmOutput = 2;
constexpr int kMirroredBit = 3;   // output 3 / input 3 ("4" to the operator)

// Polarity of output n (0..8): outputs 0..3 from outInitState, 4..8 from outPolarity.
bool invertedOutput(int n)
{
    if (!gpWPara)
        return false;
    if (n < 4)
        return gpWPara->outInitState[n] != 0;
    return gpWPara->outPolarity[n - 4] != 0;
}

int outputMirrorSource()
{
    const int v = gpWPara ? gpWPara->output4Use : 0;
    return (v >= 1 && v <= 3) ? v - 1 : -1;
}

int inputMirrorSource()
{
    const int v = gpWPara ? gpWPara->input4Use : 0;
    return (v >= 1 && v <= 3) ? v - 1 : -1;
}

int withBit(int word, int bit, bool level)
{
    return level ? (word | (1 << bit)) : (word & ~(1 << bit));
}

} // namespace

ControlPort::ControlPort(QObject* parent) : QObject(parent)
{
    if (!pMutexIO)
        pMutexIO = new QMutex();
    gIOID = 1;
    ComInit();
    IOResetAllOut();
    IOFlashOut();
}

ControlPort::~ControlPort()
{
    StopIOThread();
}

void ControlPort::StopIOThread()
{
    if (pIOThread) {
        pIOThread->requestInterruption();
        pIOThread->wait();
        delete pIOThread;
        pIOThread = nullptr;
    }
}

void ControlPort::InitIOThread()
{
    if (pIOThread)
        return;
    pIOThread = new IOThread();
    if (gpWin)
        connect(pIOThread, &IOThread::sigIOChange, gpWin, &RoVaRudazo::Run);
    pIOThread->start(QThread::InheritPriority);
}

void ControlPort::IOSetOut(int index, int flag)
{
    if (index < 0 || index >= kOutputs)
        return;
    if (index == kClampLockOutput && clampHeld_)
        flag = 1;
    const bool level = invertedOutput(index) ? flag == 0 : flag != 0;
    if (outputMirrorSource() == index)
        dataOut = withBit(dataOut, kMirroredBit, level);
    dataOut = withBit(dataOut, index, level);
}

void ControlPort::IOResetAllOut()
{
    for (int n = 0; n < kOutputs; ++n)
        IOSetOut(n, 0);
}

void ControlPort::IOFlashOut()
{
    {
        QMutexLocker lock(pMutexIO);
        gDataOut = dataOut;
    }
    if (dataOut != lastFlashed_) {
        lastFlashed_ = dataOut;
        emit sigIOChange();
    }
}

bool ControlPort::IOState(int output, int index)
{
    if (index < 0 || index > 31)
        return false;
    return ((output ? dataOut : dataIn) >> index) & 1;
}

bool ControlPort::IOInTrigger(int pos)
{
    {
        QMutexLocker lock(pMutexIO);
        dataIn = gDataIn;
    }
    const int source = inputMirrorSource();
    if (source >= 0)
        dataIn = withBit(dataIn, kMirroredBit, (dataIn >> source) & 1);

    const int machineType = gpWPara ? gpWPara->detectMode : 0;
    if (machineType != 1 && machineType != 2 && lastIn[kSafetyDoorInput]
        && !((dataIn >> kSafetyDoorInput) & 1)) {
        IOSetOut(kAlarmOutput, 0);
        IOFlashOut();
        gisSafeDoorOpen = true;
    }

    if (pos < 0 || pos >= kInputs)
        return false;
    const bool level = (dataIn >> pos) & 1;
    const bool rising = level && !lastIn[pos];
    lastIn[pos] = level;
    return rising;
}

void ControlPort::SetClampHold(bool hold)
{
    clampHeld_ = hold;
    if (hold)
        IOSetOut(kClampLockOutput, 1);
}

void ControlPort::updateThreadProtectTiming()
{
    if (pIOThread)
        pIOThread->stampLiveness();
}
