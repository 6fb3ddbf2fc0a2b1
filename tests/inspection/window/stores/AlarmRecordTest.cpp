// Every NG of a standing alarm recorded, on the real window (1920 x 1080, two
// cameras) with the board simulator as the moulding machine: an NG that
// "Re-detected" finds has its alarm line, its NG picture carrying its time and
// its count, as one a cycle finds, and its clearing its line. A restart while an
// NG stands records how the alarm ended, and the clamp stays locked from the
// first word after the start until a cycle is judged OK.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <set>
#include <vector>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/stores/StoreWriter.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/cycle/StandingAlarmMarker.h"
#include "inspection/cycle/StepVerdict.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/AlarmViewGate.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/editor/EditorRules.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/TwoCameraPanel.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/ModalBox.h"

using namespace testsupport;
using R = EditorRules;

namespace {

constexpr int kClamp = 1, kAlarm = 4;
constexpr int kHeld = kClamp | kAlarm;
constexpr int kWaitMs = 8000;
constexpr int kMouldStep = 1;
constexpr int kReDetectedRow = 61;   // the way of the clearing: "Re-detected"

QString row(int r) { return gaLanStr[r][gLan]; }
QString stamp(const QDateTime& t) { return t.toString("yyyy-MM-dd_hh.mm.ss"); }
QString alarmLine(int camera) { return StepVerdict::AlarmRecordText(1 << (camera - 1), camera, gLan); }
QString clearedLine(int camera) { return row(StepVerdict::kAlarmClearedRow).arg(camera).arg(row(kReDetectedRow)); }
QString restartLine(int camera) { return row(StandingAlarmMarker::kEndedByRestartRow).arg(camera); }

// The record's remarks from row `from` on, with their times.
struct Line
{
    QString time;
    QString text;
};
std::vector<Line> linesFrom(int from)
{
    std::vector<Line> out;
    const QStringList rows = MainWindowFixture::recordRows();
    for (int i = from; i < rows.size(); ++i)
        out.push_back({rows[i].section('|', 0, 0), rows[i].section('|', 2)});
    return out;
}
int count(const std::vector<Line>& lines, const QString& text)
{
    int n = 0;
    for (const Line& l : lines)
        n += l.text == text;
    return n;
}
bool at(const std::vector<Line>& lines, const QString& text, const QDateTime& t)
{
    for (const Line& l : lines)
        if (l.text == text && l.time == t.toString("hh.mm.ss"))
            return true;
    return false;
}
QString dump(const std::vector<Line>& lines)
{
    QString out;
    for (const Line& l : lines)
        out += l.time + ' ' + l.text + '\n';
    return out;
}

// The NG pictures of a camera's mould step.
std::set<QString> ngPictures(int camera)
{
    const QStringList files =
        QDir(QString("alarmimage/camera%1/detect2/NG").arg(camera + 1)).entryList({"*.jpg"}, QDir::Files);
    return {files.begin(), files.end()};
}

// The standing NGs the program folder keeps, once the writes queued so far are done.
StandingAlarmMarker::Set marked()
{
    EXPECT_TRUE(StoreWriter::shared().flush(10000));
    QFile f(StandingAlarmMarker::kFile);
    return f.open(QIODevice::ReadOnly) ? StandingAlarmMarker::parse(f.readAll()) : 0;
}
bool markerThere() { return QFile::exists(StandingAlarmMarker::kFile); }

class AlarmRecord : public TwoCameraPanel
{
protected:
    void setSpots(bool first, bool second)
    {
        stream.setSpot(0, first);
        stream.setSpot(1, second);
    }

    // The mould opens at `t` with parts under the cameras whose spots are set:
    // its mould step is NG, the alarm view comes on top.
    void ngCycle(const QDateTime& t)
    {
        freshPictures();
        clock.set(t);
        sim.setInput(0, true);
        EXPECT_TRUE(waitUntil([this] { return w->viewState == 2 && held(); }, kWaitMs))
            << "the NG did not stand: viewState " << w->viewState << " board " << word();
        sim.setInput(0, false);
        clock.advanceMs(AlarmViewGate::kTapShownMs);   // what the operator's last tap did has stood on screen
        EXPECT_TRUE(waitUntil([this] { return alarmPanelOnTop(); }, kWaitMs)) << "the alarm view is not on top";
    }
    // A mould without parts: a whole cycle OK.
    void okCycle()
    {
        setSpots(false, false);
        freshPictures();
        const int before = gAllNum[0] + gAllNum[1];
        sim.setInput(0, true);
        EXPECT_TRUE(waitUntil([&] { return gAllNum[0] + gAllNum[1] >= before + 4 && !w->stepTimer[1]->isActive(); },
                              kWaitMs));
        sim.setInput(0, false);
    }

    // The alarm panel's "Re-detected" under a touch at its centre, no box over it.
    bool alarmPanelOnTop()
    {
        QWidget* reCheck = editor()->controls[R::kReCheck];
        return w->viewState == 2 && editor()->isVisible() && reCheck->isVisible()
               && inside(widgetAt(w, centreOf(reCheck)), reCheck) && !ModalBox::front();
    }
    // The operator taps "Re-detected" at `t`, on fresh pictures of the mould as it is now.
    void reDetect(const QDateTime& t)
    {
        freshPictures();
        letGoneBoxesPass(&clock);   // the panel has stood long enough to take a touch
        clock.set(t);
        ASSERT_TRUE(alarmPanelOnTop());
        tap(w, editor()->controls[R::kReCheck]);
    }

    static int statisticsNg(int camera)
    {
        if (!gpResStatisticsParam)
            return -1;
        gpResStatisticsParam->setFindCount();
        return gpResStatisticsParam->getCount(Total, false, camera, kMouldStep);
    }

};

}  // namespace

// Camera 1's mould step is NG, camera 2's OK. The operator taps "Re-detected"
// and it finds a part under the other camera, under the same one, or under both;
// then both moulds are emptied and "Re-detected" clears the alarm. Each NG, the
// first and one the re-detection found, leaves one alarm line at its time, one
// NG picture carrying its time and one count in the header and in the
// statistics, and its clearing one line; a camera re-detected OK is not counted
// again. While they stand the program folder names them; cleared, it names none.
TEST_F(AlarmRecord, EveryNgReDetectedFindsIsRecordedOnceAndItsClearingOnce)
{
    struct Row
    {
        const char* what;
        bool partAt[2];   // where "Re-detected" finds a part
    };
    const Row rows[] = {
        {"on the other camera", {false, true}},
        {"on the same camera", {true, false}},
        {"on both cameras", {true, true}},
    };
    QDateTime t(QDate(2026, 3, 2), QTime(11, 0, 0));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        t = t.addSecs(600);
        const QDateTime ngTime = t, foundTime = t.addSecs(60), clearTime = t.addSecs(120);
        const int from = MainWindowFixture::recordRows().size();
        std::set<QString> picturesBefore[2] = {ngPictures(0), ngPictures(1)};
        int ng0[2], stat0[2];
        for (int c = 0; c < 2; ++c) {
            ng0[c] = gFailNum[c];
            stat0[c] = statisticsNg(c);
        }

        setSpots(true, false);
        ngCycle(ngTime);
        if (HasFailure())
            return;
        const int allAfterNg[2] = {gAllNum[0], gAllNum[1]};
        EXPECT_EQ(marked(), StandingAlarmMarker::bit(0, kMouldStep));

        // "Re-detected" finds the parts
        setSpots(r.partAt[0], r.partAt[1]);
        reDetect(foundTime);
        EXPECT_EQ(w->viewState, 2);
        EXPECT_TRUE(held()) << word();
        StandingAlarmMarker::Set standing = 0;
        for (int c = 0; c < 2; ++c)
            if (r.partAt[c])
                standing |= StandingAlarmMarker::bit(c, kMouldStep);
        EXPECT_EQ(marked(), standing) << "the program folder names the NGs that stand";
        ScreenCheck::save(w->grab().toImage(),
                          QString("alarm-record-found-%1").arg(QString(r.what).replace(' ', '-')));
        const QStringList unreadable = ScreenCheck::unreadable(editor());
        EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join("\n").toStdString();

        // both moulds emptied, "Re-detected" clears the alarm
        setSpots(false, false);
        reDetect(clearTime);
        EXPECT_TRUE(waitUntil([this] { return (word() & kHeld) == 0; }, kWaitMs)) << "not released: " << word();
        EXPECT_NE(w->viewState, 2);
        EXPECT_TRUE(waitUntil([] { return !markerThere(); }, kWaitMs)) << "the cleared alarm is still named";

        const std::vector<Line> lines = linesFrom(from);
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(testing::Message() << "camera " << c + 1);
            const bool first = c == 0;                    // NG in the cycle
            const bool found = c == 1 && r.partAt[c];     // a new NG the re-detection found
            const int ngs = first || found ? 1 : 0;
            const QDateTime when = first ? ngTime : foundTime;
            const QDateTime cleared = first && !r.partAt[c] ? foundTime : clearTime;

            EXPECT_EQ(count(lines, alarmLine(c + 1)), ngs) << dump(lines).toStdString();
            EXPECT_EQ(count(lines, clearedLine(c + 1)), ngs) << dump(lines).toStdString();
            if (ngs) {
                EXPECT_TRUE(at(lines, alarmLine(c + 1), when)) << dump(lines).toStdString();
                EXPECT_TRUE(at(lines, clearedLine(c + 1), cleared)) << dump(lines).toStdString();
            }

            std::set<QString> added;
            EXPECT_TRUE(waitUntil(
                [&] {
                    added.clear();
                    for (const QString& p : ngPictures(c))
                        if (!picturesBefore[c].count(p))
                            added.insert(p);
                    return int(added.size()) >= ngs;
                },
                kWaitMs));
            settle(300);   // nothing more on its way to the disk
            added.clear();
            for (const QString& p : ngPictures(c))
                if (!picturesBefore[c].count(p))
                    added.insert(p);
            ASSERT_EQ(int(added.size()), ngs);
            if (ngs)
                EXPECT_TRUE(added.begin()->contains(stamp(when))) << added.begin()->toStdString();

            EXPECT_EQ(gFailNum[c] - ng0[c], ngs) << "NG count in the header";
            EXPECT_EQ(statisticsNg(c) - stat0[c], ngs) << "NG count in the statistics";
            EXPECT_EQ(gAllNum[c] - allAfterNg[c], found ? 1 : 0) << "results counted by the re-detections";
        }
    }
}

// The program ends while an NG stands on both cameras (or after the operator
// answered it) and starts again in the same program folder. Standing: the
// record says, once per camera, that its alarm ended by the restart unanswered.
// Either way the program folder names no NG afterwards, the first word the board
// gets after the start holds the clamp lock, every word does until a cycle is
// judged OK, and that cycle frees it.
TEST_F(AlarmRecord, ARestartWhileAnNgStandsRecordsHowItEndedAndHoldsTheClamp)
{
    struct Row
    {
        const char* what;
        bool answered;
    };
    const Row rows[] = {
        {"standing at the restart", false},
        {"answered before the restart", true},
    };
    QDateTime t(QDate(2026, 3, 2), QTime(13, 0, 0));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        t = t.addSecs(600);
        const QDateTime ngTime = t, restartTime = t.addSecs(300);
        okCycle();
        setSpots(true, true);
        ngCycle(ngTime);
        if (HasFailure())
            return;
        EXPECT_EQ(marked(), StandingAlarmMarker::bit(0, kMouldStep) | StandingAlarmMarker::bit(1, kMouldStep));
        if (r.answered) {
            setSpots(false, false);
            reDetect(ngTime.addSecs(60));
            ASSERT_TRUE(waitUntil([this] { return (word() & kHeld) == 0; }, kWaitMs)) << word();
            EXPECT_EQ(marked(), 0u);
            EXPECT_FALSE(markerThere()) << "a cleared alarm leaves no marker";
        }

        // the program ends and starts again
        const int from = MainWindowFixture::recordRows().size();
        w->hide();
        f.destroy();
        w = nullptr;
        board.clearWords();
        clock.set(restartTime);
        setSpots(false, false);
        ASSERT_TRUE(start());
        const std::vector<Line> lines = linesFrom(from);
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(count(lines, restartLine(c)), r.answered ? 0 : 1) << dump(lines).toStdString();
            if (!r.answered)
                EXPECT_TRUE(at(lines, restartLine(c), restartTime)) << dump(lines).toStdString();
        }
        EXPECT_FALSE(markerThere()) << "the marker outlived the start";
        EXPECT_NE(w->viewState, 2);

        const std::vector<int> words = board.received();
        ASSERT_FALSE(words.empty());
        EXPECT_TRUE(words.front() & kClamp) << "the first word after the start frees the clamp";
        settle(300);
        for (int wd : board.received())
            EXPECT_TRUE(wd & kClamp) << "word " << wd << " frees the clamp before a judged cycle";
        const auto began = std::chrono::steady_clock::now();
        okCycle();
        EXPECT_TRUE(waitUntil([&] { return bool(board.clampFree(began)); }, kWaitMs))
            << "the first OK cycle after the start keeps the clamp: " << word();
    }
}
