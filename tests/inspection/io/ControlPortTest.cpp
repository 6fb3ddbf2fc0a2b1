#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/Clock.h"
#include "inspection/io/ControlPort.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/io/IOBoardTestSupport.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// One inspection pass's view of the inputs: IOInTrigger for inputs 0..7 in order.
std::vector<bool> pass(ControlPort& port)
{
    std::vector<bool> edges;
    for (int i = 0; i < ControlPort::kInputs; ++i)
        edges.push_back(port.IOInTrigger(i));
    return edges;
}

void setPolarity(WizardPara& p, int output, int value)
{
    if (output < 4)
        p.outInitState[output] = value;
    else
        p.outPolarity[output - 4] = value;
}

} // namespace

TEST(ControlPort, ConstructionPublishesEveryOutputAtItsOffLevel)
{
    IOLinkEnvironment env;
    setPolarity(env.para, 0, 1);
    setPolarity(env.para, 2, 1);
    setPolarity(env.para, 8, 1);
    ControlPort port;
    EXPECT_EQ(gIOID.load(), 1);
    EXPECT_EQ(port.dataOut, (1 << 0) | (1 << 2) | (1 << 8));
    EXPECT_EQ(IOLinkEnvironment::outputs(), port.dataOut);
    EXPECT_EQ(port.dataIn, 0);
    EXPECT_EQ(port.pIOThread, nullptr);
}

TEST(ControlPort, PolarityMakesLogicalOnThePhysicalLowLevel)
{
    for (int output = 0; output < ControlPort::kOutputs; ++output) {
        for (int polarity : {0, 1}) {
            IOLinkEnvironment env;
            setPolarity(env.para, output, polarity);
            ControlPort port;
            port.IOSetOut(output, 1);
            EXPECT_EQ(port.IOState(1, output), polarity == 0) << "output " << output << " polarity " << polarity;
            port.IOSetOut(output, 0);
            EXPECT_EQ(port.IOState(1, output), polarity != 0) << "output " << output << " polarity " << polarity;
            EXPECT_EQ(port.dataOut & ~(1 << output), 0) << "output " << output << " touched another bit";
        }
    }
}

TEST(ControlPort, OutputFourMirrorsTheChosenOutput)
{
    struct Case { int use; int index; int polarity0; int on; int expected; };
    const Case cases[] = {
        {2, 1, 0, 1, 0b1010},   // "Thim": output 1 and output 3
        {2, 1, 0, 0, 0b0000},
        {1, 0, 1, 1, 0b0000},   // mirror of an inverted output takes its physical level
        {1, 0, 1, 0, 0b1001},
        {3, 2, 0, 1, 0b1100},   // "Alrm"
        {0, 1, 0, 1, 0b0010},   // reserve: output 3 on its own
        {2, 0, 0, 1, 0b0001},   // not the mirrored output
        {4, 3, 0, 1, 0b1000},   // out of range: no mirroring
    };
    for (const Case& c : cases) {
        IOLinkEnvironment env;
        env.para.output4Use = c.use;
        env.para.outInitState[0] = c.polarity0;
        ControlPort port;
        port.dataOut = 0;
        port.IOSetOut(c.index, c.on);
        EXPECT_EQ(port.dataOut, c.expected) << "use " << c.use << " index " << c.index << " on " << c.on;
    }
}

TEST(ControlPort, ResetLeavesTheMirroredOutputAtItsOwnOffLevel)
{
    IOLinkEnvironment env;
    env.para.output4Use = 1;
    env.para.outInitState[0] = 1;   // output 0 is off at the high level
    ControlPort port;
    EXPECT_EQ(port.dataOut, 0b0001);
}

TEST(ControlPort, FlushSignalsOnlyANewWord)
{
    IOLinkEnvironment env;
    ControlPort port;
    QSignalSpy spy(&port, &ControlPort::sigIOChange);
    port.IOSetOut(4, 1);
    port.IOFlashOut();
    port.IOFlashOut();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(IOLinkEnvironment::outputs(), 1 << 4);
    port.IOSetOut(4, 0);
    EXPECT_EQ(IOLinkEnvironment::outputs(), 1 << 4) << "nothing is published before the flush";
    port.IOFlashOut();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(IOLinkEnvironment::outputs(), 0);
}

TEST(ControlPort, InputTriggersOncePerRisingEdge)
{
    IOLinkEnvironment env;
    ControlPort port;
    using V = std::vector<bool>;
    IOLinkEnvironment::setInputs(0b0101);
    EXPECT_EQ(pass(port), V({true, false, true, false, false, false, false, false}));
    EXPECT_EQ(pass(port), V(8, false)) << "a level that stays high is no new edge";
    IOLinkEnvironment::setInputs(0b0001);
    EXPECT_EQ(pass(port), V(8, false));
    IOLinkEnvironment::setInputs(0b10000101);
    EXPECT_EQ(pass(port), V({false, false, true, false, false, false, false, true}));
    EXPECT_TRUE(port.IOState(0, 7));
    EXPECT_FALSE(port.IOState(0, 1));
}

TEST(ControlPort, InputFourCanFollowAnotherInput)
{
    IOLinkEnvironment env;
    env.para.input4Use = 2;   // "Safety": input 3 reports input 1
    ControlPort port;
    IOLinkEnvironment::setInputs(0b0010);
    EXPECT_FALSE(port.IOState(0, 3)) << "the state is the one the last IOInTrigger copied";
    EXPECT_FALSE(port.IOInTrigger(0));
    EXPECT_TRUE(port.IOState(0, 3));
    EXPECT_TRUE(port.IOInTrigger(3));
    IOLinkEnvironment::setInputs(0b1000);   // input 3's own bit no longer counts
    port.IOInTrigger(0);
    EXPECT_FALSE(port.IOState(0, 3));
}

TEST(ControlPort, SafetyDoorOpeningLiftsTheAlarmOutputOnStandardMachines)
{
    struct Case { int machineType; bool reacts; };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        IOLinkEnvironment env;
        env.para.detectMode = c.machineType;
        env.para.outInitState[2] = 1;   // the alarm output is inverted: physical level 0 is on
        ControlPort port;
        port.IOSetOut(2, 1);
        port.IOFlashOut();
        IOLinkEnvironment::setInputs(0b0010);   // door closed
        pass(port);
        EXPECT_FALSE(gisSafeDoorOpen);
        QSignalSpy spy(&port, &ControlPort::sigIOChange);
        IOLinkEnvironment::setInputs(0b0000);   // door opened
        pass(port);
        EXPECT_EQ(gisSafeDoorOpen, c.reacts) << "machine type " << c.machineType;
        EXPECT_EQ(IOLinkEnvironment::outputs() == 0b0100, c.reacts) << "alarm off is published at once";
        EXPECT_EQ(spy.count(), c.reacts ? 1 : 0);

        // Only the drop reacts: an alarm switched on while the door stays open stands.
        gisSafeDoorOpen = false;
        port.IOSetOut(2, 1);
        port.IOFlashOut();
        pass(port);
        EXPECT_FALSE(gisSafeDoorOpen);
        EXPECT_TRUE(port.IOState(1, 2) == false) << "alarm on (inverted)";
    }
}

TEST(ControlPort, ProtectTimingStampsTheIOThread)
{
    IOLinkEnvironment env;
    FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    ControlPort port;
    port.updateThreadProtectTiming();   // no thread yet: nothing to stamp
    port.pIOThread = new IOThread();    // never started; the port stops and deletes it
    clock.advanceMs(123456);
    port.updateThreadProtectTiming();
    EXPECT_EQ(port.pIOThread->protectTiming.load(), clock.monotonic());
}

// The words the IO thread sends while the link is held or lost switch the clamp
// lock (and the alarm) on at their physical levels, mirrored output included.
TEST(ControlPort, HeldAndLostWordsFollowPolarityAndMirroring)
{
    struct Case { const char* what; int clampPolarity, alarmPolarity, output4Use; int word, held, lost; };
    const Case cases[] = {
        {"normal lines", 0, 0, 0, 0x040, 0x041, 0x045},
        {"clamp lock inverted: on is low", 1, 0, 0, 0x041, 0x040, 0x044},
        {"alarm inverted", 0, 1, 0, 0x004, 0x005, 0x001},
        {"output 4 follows the clamp lock", 0, 0, 1, 0x000, 0x009, 0x00D},
        {"output 4 follows the alarm", 0, 0, 3, 0x000, 0x001, 0x00D},
        {"inverted clamp lock mirrored", 1, 0, 1, 0x109, 0x100, 0x104},
    };
    for (const Case& c : cases) {
        IOLinkEnvironment env;
        env.para.outInitState[0] = c.clampPolarity;
        env.para.outInitState[2] = c.alarmPolarity;
        env.para.output4Use = c.output4Use;
        ControlPort port;
        const OutputOverlay held = gOutputs.read().clamp, lost = gOutputs.read().lost;
        EXPECT_EQ(held.on(c.word), c.held) << c.what;
        EXPECT_EQ(lost.on(c.word), c.lost) << c.what;
    }
}

// The start-up hold ends only with a judged OK (or the operator's stop); a lost
// camera's hold is not ended by it.
TEST(ControlPort, StartUpAndCameraHoldsEndByTheirOwnRules)
{
    IOLinkEnvironment env;
    ControlPort port;
    port.HoldClampForStartUp();
    EXPECT_TRUE(port.IOState(1, 0));
    port.IOResetAllOut();
    port.IOSetOut(0, 0);
    EXPECT_TRUE(port.IOState(1, 0)) << "nothing releases the clamp during start-up";

    port.SetClampHold(true);
    port.ReleaseStartAndLinkHolds();
    port.IOSetOut(0, 0);
    EXPECT_TRUE(port.IOState(1, 0)) << "the lost camera still holds it";
    port.SetClampHold(false);
    EXPECT_TRUE(port.IOState(1, 0)) << "ending a hold changes no output";
    port.IOSetOut(0, 0);
    EXPECT_FALSE(port.IOState(1, 0));
}

// The IO thread counts every edge as it arrives (gInputs); a pass that comes
// after a pulse has come and gone still takes it, once.
TEST(ControlPort, EdgesCountedBetweenTwoPassesAreTakenOnce)
{
    struct Case { const char* what; std::vector<int> words; int input4Use; std::vector<bool> first; };
    const Case cases[] = {
        {"a mould-open pulse between two passes", {0x001, 0x000}, 0, {true, false, false, false}},
        {"two pulses: one edge for the pass", {0x001, 0x000, 0x001, 0x000}, 0, {true, false, false, false}},
        {"a rise that stays high", {0x004}, 0, {false, false, true, false}},
        {"input 4 follows input 1: its pulse", {0x002, 0x000}, 2, {false, true, false, true}},
        {"no change", {}, 0, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IOLinkEnvironment env;
        env.para.input4Use = c.input4Use;
        ControlPort port;
        qint64 t = 1000;
        for (int w : c.words)
            IOLinkEnvironment::setInputs(w, t += 50);
        const std::vector<bool> edges = pass(port);
        EXPECT_EQ(std::vector<bool>(edges.begin(), edges.begin() + 4), c.first);
        EXPECT_EQ(pass(port), std::vector<bool>(8, false)) << "taken once";
    }
}

// The safety door opened and closed again between two passes: the door's
// reaction still comes (alarm off, door flag), as it does for a drop of the level.
TEST(ControlPort, SafetyDoorOpenedAndClosedBetweenTwoPassesStillReacts)
{
    IOLinkEnvironment env;
    ControlPort port;
    IOLinkEnvironment::setInputs(0b0010, 10);
    pass(port);
    port.IOSetOut(2, 1);
    port.IOFlashOut();
    IOLinkEnvironment::setInputs(0b0000, 20);
    IOLinkEnvironment::setInputs(0b0010, 60);
    pass(port);
    EXPECT_TRUE(gisSafeDoorOpen);
    EXPECT_FALSE(port.IOState(1, 2)) << "the alarm output went off";
}

// The debounce of an edge a late pass took asks how long the rise held, as the IO
// thread timed it, not the level at the debounce's end.
TEST(ControlPort, RoseForTellsHowLongTheLastRiseHeld)
{
    IOLinkEnvironment env;
    FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    env.para.input4Use = 1;   // input 4 follows the mould-open input
    ControlPort port;
    EXPECT_FALSE(port.RoseFor(0, 0)) << "never rose";
    const qint64 t0 = clock.monotonic();
    IOLinkEnvironment::setInputs(0x001, t0);
    IOLinkEnvironment::setInputs(0x000, t0 + 300);
    clock.advanceMs(2000);
    EXPECT_TRUE(port.RoseFor(0, 300));
    EXPECT_FALSE(port.RoseFor(0, 301)) << "a pulse shorter than the debounce is a bounce";
    EXPECT_TRUE(port.RoseFor(3, 100)) << "input 4 remapped";
    IOLinkEnvironment::setInputs(0x001, t0 + 2000);
    clock.advanceMs(150);
    EXPECT_TRUE(port.RoseFor(0, 150)) << "still high: held until now";
    EXPECT_FALSE(port.RoseFor(0, 151));
}
