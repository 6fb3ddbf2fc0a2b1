// A damaged PARAM.db on the running machine, the board simulator as the moulding
// machine: the clamp lock keeps the machine's own level through the repair box
// and the repair, and a PARAM.db built fresh without regions (its factory copy
// damaged as well) holds the clamp, with a standing notice and a record line,
// until the operator teaches a region or stops detection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/params/KeptLevels.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/MainStores.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/Startup.h"
#include "inspection/window/TeachingLoss.h"
#include "inspection/window/editor/EditorRules.h"
#include "inspection/window/screen/IndexButton.h"
#include "settings/WizardParaWidget.h"
#include "settings/wizard/SettingsControls.h"
#include "app/stores/StoreCheck.h"
#include "tests/inspection/window/fixtures/ProgramRun.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/support/EventWait.h"
#include "tests/support/TextLines.h"
#include "tests/support/files/ParamRows.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/login/ServiceCode.h"

using testsupport::tap;
using testsupport::waitUntil;

namespace {

constexpr int kW = 320, kH = 240, kWaitMs = 10000;
constexpr int kClamp = 1, kEjector = 2;

// Sets word `position` of a row of a parameter store.
void setWord(const QString& file, const QString& row, int position, const QString& value)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "paramLossWord");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare("select value from sysparam where name=?");
        q.addBindValue(row);
        ASSERT_TRUE(q.exec() && q.next());
        QStringList words = q.value(0).toString().split(' ');
        ASSERT_GT(words.size(), position);
        words[position] = value;
        q.prepare("update sysparam set value=? where name=?");
        q.addBindValue(words.join(' '));
        q.addBindValue(row);
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase("paramLossWord");
}


constexpr int kClampLevelWord = 4;   // "system7": outInitState[0], the clamp lock's polarity

QString text(int row) { return gaLanStr[row][gLan]; }

// The notice of the lost teaching as it stands (it names what is still untaught under its first line).
QString standingNotice()
{
    if (!gpWarnBox || !gpWarnBox->isVisible())
        return QString();
    for (const QString& notice : gpWarnBox->notices())
        if (notice.startsWith(text(TeachingLoss::kNoticeRow)) || notice.startsWith(text(TeachingLoss::kNoticeRegionsMissingRow)))
            return notice;
    return QString();
}

bool noticeStands() { return !standingNotice().isEmpty(); }

// The notice names the camera's step (both counted from 1) as the editor does.
bool named(int camera, int step)
{
    const QString stepName = text(EditorRules::StepNameRow(gpWPara ? gpWPara->detectMode : 0, step - 1));
    const QString place = gaLanStr[TeachingLoss::kCameraStepRow][gLan].arg(camera).arg(stepName);
    return standingNotice().replace(QChar(0x00A0), ' ').contains(place);
}

bool recorded(int row)
{
    for (const QString& line : MainWindowFixture::recordRows())
        if (line.section('|', 2) == text(row))
            return true;
    return false;
}

// The operator's regions in the editor's copy of the product and the mould
// step, of the functions given (by default one white-area region), each over
// the middle of the picture with its mask, not saved yet.
void drawRegionsInTheEditor(CammerWidget& view, const std::vector<int>& functions = {kFuncWhite})
{
    auto b = std::make_unique<CammerSingleton>(*view.pLiveBlock);
    for (int step : {0, 1}) {
        b->roiCount[step] = int(functions.size());
        for (int r = 0; r < int(functions.size()); ++r) {
            b->funcType[step][r] = functions[r];
            b->sensitivity[step][r] = 200;
            b->area[step][r] = 10;
            b->shapeType[step][r] = kShapeRect;
            b->rect[step][r].showRect = QRect(QPoint(int((40 + 10 * r) * view.fullScaleX), int(40 * view.fullScaleY)),
                                              QPoint(int(280 * view.fullScaleX), int(200 * view.fullScaleY)));
            b->BuildRegion(step, r, {view.fullScaleX, view.fullScaleY, view.roiMaskEdit});
        }
    }
    *view.pEditBlock = *b;
}

// One region that judges (a defect region) in every step of stepMask of the
// cameras 0..cameras-1, in the tables cammer<n> of the store at file.
void teachStore(const QString& file, int cameras, int stepMask)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "teachStore");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (int c = 0; c < cameras; ++c) {
            ASSERT_TRUE(q.exec(QString("create table if not exists cammer%1(name text, value text)").arg(c)));
            for (int s = 0; s < kMaxStep; ++s) {
                if (!(stepMask & (1 << s)))
                    continue;
                ASSERT_TRUE(q.exec(QString("delete from cammer%1 where name='detect%2' or name='ROI%2-0'").arg(c).arg(s)));
                ASSERT_TRUE(q.exec(QString("insert into cammer%1 values('detect%2', '1 0 0 0 0 0 0 0 0')").arg(c).arg(s)));
                ASSERT_TRUE(q.exec(QString("insert into cammer%1 values('ROI%2-0', '3 25 100 %3 1 0 4 10 10 200 200')")
                                       .arg(c)
                                       .arg(s)
                                       .arg(int(kFuncDefect))));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("teachStore");
}

// How often the record holds the line of row.
int linesOf(const QString& line)
{
    int n = 0;
    for (const QString& row : MainWindowFixture::recordRows())
        n += row.section('|', 2) == line;
    return n;
}

// The cameras streaming, the levels kept, PARAM.db and its factory copy
// damaged: the start builds PARAM.db fresh, without regions.
void teachingLost(int cameras)
{
    installFleetCameras(cameras, kW, kH);
    MainWindowFixture::keepLevels();
    MainWindowFixture::damageOnePage("PARAM.db");
    MainWindowFixture::damageOnePage("paraGroup/default/PARAM.db");
}

// The running window of its cameras on the panel's screen, the cameras streaming.
class Running
{
public:
    Running(MainWindowFixture& f, BoardRig& board, int cameras = 1)
        : f_(f), board_(board), stream_(kW, kH, cameras)
    {
    }
    ~Running() { stop(); }

    bool start()
    {
        if (!f_.buildOnPanel())
            return false;
        win = f_.win();
        win->show();
        setQuickSteps();
        stream_.deliver();
        stream_.start(50);
        gpControlIO->InitIOThread();
        return board_.holdsPublished();
    }
    void stop()
    {
        stream_.stop();
        if (win)
            win->hide();
        win = nullptr;
        f_.destroy();
    }
    CammerWidget* view(int camera = 0) const { return static_cast<CammerWidget*>(win->pages[camera]); }
    IndexButton* bar() const { return static_cast<IndexButton*>(win->pages[RoVaRudazo::kPageButtonBar]); }
    DrawROIWidget* editor() const { return static_cast<DrawROIWidget*>(win->pages[RoVaRudazo::kPageEditor]); }
    WizardParaWidget* settings() const { return static_cast<WizardParaWidget*>(win->pages[RoVaRudazo::kPageSettings]); }
    void showBar()
    {
        if (!bar()->isVisible())
            testsupport::tapAt(win, QPoint(400, 700));
    }
    // The operator draws regions for the camera's steps in the editor and saves them.
    void teach(int camera, const std::vector<int>& functions = {kFuncWhite})
    {
        showBar();
        tap(win, bar()->adjustAreaButton);
        ASSERT_TRUE(editor()->isVisible());
        drawRegionsInTheEditor(*view(camera), functions);
        f_.answer.yes();
        tap(win, editor()->modeButton);
        tap(win, editor()->controls[EditorRules::kEndSet]);
        ASSERT_FALSE(editor()->isVisible());
    }

    // The last opening is over: the monitor read the mould-open input low and has
    // no opening on its way (one judged anew after a doubt of a busy machine's
    // line included). A machine opens again only then.
    bool atRest() const { return !win->cycle->busyWithOpening() && !gpControlIO->IOState(0, 0); }

    // The mould opens until the cycle's steps are judged, then closes.
    // Returns the words the board was sent meanwhile, the last one it holds after.
    std::vector<int> judgedCycle(int steps = 2)
    {
        EXPECT_TRUE(waitUntil([&] { return atRest(); }, kWaitMs)) << "the opening before is over";
        const int judged = win->cycle->stepsJudged();
        board_.clearWords();
        board_.sim.setInput(0, true);
        EXPECT_TRUE(waitUntil([&] { return win->cycle->stepsJudged() >= judged + steps; }, kWaitMs))
            << "the cycle was judged";
        board_.sim.setInput(0, false);
        EXPECT_TRUE(waitUntil([&] { return atRest(); }, kWaitMs)) << "the opening is over";
        testsupport::settle(300);
        std::vector<int> words = board_.received();
        words.push_back(board_.sim.outputWord());
        return words;
    }

    RoVaRudazo* win = nullptr;

private:
    MainWindowFixture& f_;
    BoardRig& board_;
    PictureStream stream_;
};

bool everyWordHolds(const std::vector<int>& words)
{
    for (int w : words)
        if (!(w & kClamp))
            return false;
    return true;
}

// On the machine whose clamp lock is inverted, locked is low.
bool everyWordLocksLow(const std::vector<int>& words)
{
    for (int w : words)
        if (w & kClamp)
            return false;
    return true;
}

// The start on a damaged PARAM.db: while its repair box waits (its event loop
// runs this), the board's word every 50 ms; the box confirmed after 1.5 s.
std::vector<int> wordsWhileTheRepairBoxWaits(MainWindowFixture& f, IOBoardSim& sim, bool* boxSeen)
{
    std::vector<int> samples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!gpWarnBox || QApplication::activeModalWidget() != gpWarnBox)
            return;
        if (!*boxSeen) {
            *boxSeen = true;
            QTimer::singleShot(1500, gpWarnBox, [] { gpWarnBox->done(0); });
        }
        samples.push_back(sim.outputWord());
    });
    sampler.start(50);
    EXPECT_FALSE(f.build()) << "the repair restarts the machine";
    sampler.stop();
    return samples;
}

}  // namespace

// An installation whose clamp lock is inverted (locked is low) starts with a
// damaged PARAM.db: the board gets the lock at this machine's level from the
// first word, while the repair box waits and after the repair's restart; no
// word frees the clamp. The repaired PARAM.db keeps the machine's level.
TEST(StoreRepair, InvertedClampKeepsItsLevelThroughADamagedParamDb)
{
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    IOBoardSim& sim = board.sim;
    {
        MainWindowFixture f;
        installFleetCameras(1, kW, kH);
        setWord("PARAM.db", "system7", kClampLevelWord, "1");
        // a start of this version on the intact store: nothing saved by hand
        ASSERT_TRUE(f.build());
        ASSERT_TRUE(board.holdsPublished());
        ASSERT_FALSE(sim.outputWord() & kClamp) << "locked at this machine's level";
        f.destroy();

        MainWindowFixture::damageOnePage("PARAM.db");
        board.clearWords();
        f.answer.standAside(true);
        bool boxSeen = false;
        const std::vector<int> samples = wordsWhileTheRepairBoxWaits(f, sim, &boxSeen);
        ASSERT_TRUE(boxSeen) << "the repair box was shown";
        ASSERT_GE(samples.size(), 10u);
        EXPECT_TRUE(everyWordLocksLow(samples)) << "the board's word while the box waited, every 50 ms: "
                                                << ::testing::PrintToString(samples);
        const std::vector<int> sent = board.received();
        ASSERT_FALSE(sent.empty()) << "the link ran during the box";
        EXPECT_TRUE(everyWordLocksLow(sent)) << "sent while the box waited: " << ::testing::PrintToString(sent);
        EXPECT_EQ(paramWord("PARAM.db", "system7", kClampLevelWord), "1") << "the repaired store keeps the level";

        // the start after the restart
        f.answer.standAside(false);
        board.clearWords();
        ASSERT_TRUE(f.build());
        gpControlIO->InitIOThread();
        ASSERT_TRUE(board.holdsPublished());
        EXPECT_TRUE(everyWordLocksLow(board.received()))
            << "sent at the start after the repair: " << ::testing::PrintToString(board.received());
        f.destroy();
    }
    board.stop();
}

// An installation whose clamp lock is inverted (locked is low), its levels kept
// by a start, starts with a damaged PARAM.db and its kept copies as each row has
// them. Where a sound copy is left, the board gets the lock at this machine's
// level while the repair box waits and after the repair's restart. Where none is
// (missing, damaged, or two that differ: stale), the factory copy's levels are no
// guess to send a word on: the board is sent no output word at all, while the
// box waits, at the restart and after it, and holds the lock it was left with;
// the polls go on, and a standing notice tells the operator why. The operator
// sets the level on the Input Output Settings page and saves it: the notice ends,
// the levels are kept, and the board gets the lock at the level saved.
TEST(StoreRepairEveryCase, InvertedClampWithoutASoundCopyOfItsLevelsGetsNoWord)
{
    enum class Copy { Sound, Damaged, Missing, Stale };
    struct Case
    {
        const char* what;
        Copy first, second;   // PARAM.levels and PARAM.levels.copy
        bool sound;           // a sound copy is left
    };
    const Case cases[] = {
        {"both copies missing", Copy::Missing, Copy::Missing, false},
        {"PARAM.levels damaged, no second copy (kept by an earlier version)", Copy::Damaged, Copy::Missing, false},
        {"both copies damaged", Copy::Damaged, Copy::Damaged, false},
        {"PARAM.levels stale: the copies differ", Copy::Stale, Copy::Sound, false},
        {"PARAM.levels damaged, its copy sound", Copy::Damaged, Copy::Sound, true},
        {"the second copy damaged", Copy::Sound, Copy::Damaged, true},
    };
    const auto put = [](Copy copy, const QString& file) {
        QFile f(file);
        switch (copy) {
        case Copy::Sound:
            return;
        case Copy::Missing:
            ASSERT_TRUE(QFile::remove(file));
            return;
        case Copy::Damaged: {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray text = f.readAll();
            ASSERT_TRUE(text.contains("outInitState 1"));
            text.replace("outInitState 1", "outInitState 0");
            ASSERT_TRUE(f.seek(0) && f.write(text) == text.size());
            return;
        }
        case Copy::Stale: {
            // the factory's level, and the check that fits it
            QByteArray text;
            {
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                text = f.readAll();
                f.close();
            }
            const int check = text.indexOf("check ");
            ASSERT_GT(check, 0);
            QByteArray body = text.left(check).replace("outInitState 1", "outInitState 0");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray stale =
                body + "check " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
            ASSERT_EQ(f.write(stale), stale.size());
            return;
        }
        }
    };
    const auto noticeOfLevels = [] {
        const QString notice = text(KeptLevels::kUnknownNoticeRow);
        return FaultNotice::standing(KeptLevels::kUnknownFault) && gpWarnBox && gpWarnBox->isVisible()
            && gpWarnBox->notices().contains(notice);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardRig board(kWaitMs);
        ASSERT_TRUE(board.start());
        IOBoardSim& sim = board.sim;
        {
            MainWindowFixture f;
            installFleetCameras(1, kW, kH);
            setWord("PARAM.db", "system7", kClampLevelWord, "1");
            ASSERT_TRUE(f.build());
            ASSERT_TRUE(board.holdsPublished());
            ASSERT_FALSE(sim.outputWord() & kClamp) << "locked at this machine's level";
            f.destroy();
            put(c.first, "PARAM.levels");
            put(c.second, "PARAM.levels.copy");
            if (HasFatalFailure())
                return;

            MainWindowFixture::damageOnePage("PARAM.db");
            board.clearWords();
            size_t from = sim.commandCount();
            f.answer.standAside(true);
            bool boxSeen = false;
            const std::vector<int> samples = wordsWhileTheRepairBoxWaits(f, sim, &boxSeen);
            f.answer.standAside(false);
            ASSERT_TRUE(boxSeen) << "the repair box was shown";
            ASSERT_GE(samples.size(), 10u);
            EXPECT_TRUE(everyWordLocksLow(samples)) << "the board's word while the box waited, every 50 ms: "
                                                    << ::testing::PrintToString(samples);
            std::vector<IOBoardSim::Command> commands = board.since(from);
            EXPECT_TRUE(everyWordLocksLow(board.received()))
                << "sent while the box waited: " << ::testing::PrintToString(board.received());
            if (c.sound) {
                EXPECT_GT(BoardRig::outputFrames(commands), 0) << "the link ran during the box";
            } else {
                EXPECT_EQ(BoardRig::outputFrames(commands), 0)
                    << "words sent while the box waited: " << ::testing::PrintToString(board.received());
                EXPECT_GT(commands.size(), 0u) << "the board was polled";
            }

            // the start after the restart
            board.clearWords();
            from = sim.commandCount();
            ASSERT_TRUE(f.buildOnPanel());
            RoVaRudazo* win = f.win();
            win->show();
            gpControlIO->InitIOThread();
            if (c.sound) {
                ASSERT_TRUE(board.holdsPublished());
                EXPECT_TRUE(everyWordLocksLow(board.received()))
                    << "sent at the start after the repair: " << ::testing::PrintToString(board.received());
                EXPECT_FALSE(FaultNotice::standing(KeptLevels::kUnknownFault));
                win->hide();
                f.destroy();
                continue;
            }
            EXPECT_TRUE(waitUntil(noticeOfLevels, kWaitMs)) << "the operator is told";
            EXPECT_TRUE(waitUntil([&] { return board.since(from).size() >= 10; }, kWaitMs)) << "polled on";
            commands = board.since(from);
            EXPECT_EQ(BoardRig::outputFrames(commands), 0)
                << "words sent after the restart: " << ::testing::PrintToString(board.received());
            EXPECT_FALSE(sim.outputWord() & kClamp) << "the board holds the lock it was left with";
            EXPECT_EQ(paramWord("PARAM.db", "system7", kClampLevelWord), "0") << "the factory copy's level";
            EXPECT_TRUE(KeptLevels::unknown("PARAM.levels")) << "nothing kept of the factory's level";

            // the operator sets the clamp's level on the Input Output Settings page and saves it
            ServiceCode::setCode(ServiceCode::kDefaultCode);
            f.answer.password(ServiceCode::kDefaultCode);
            f.answer.yes();
            // each tap once its place takes taps (the notice has just come)
            const auto operatorTaps = [win](QWidget* target) {
                testsupport::letGoneBoxesPass();
                EXPECT_TRUE(waitUntil([target] { return testsupport::takesTap(target); }, kWaitMs));
                tap(win, target);
            };
            auto* bar = static_cast<IndexButton*>(win->pages[RoVaRudazo::kPageButtonBar]);
            if (!bar->isVisible()) {
                // the view takes the tap that brings the bar once the notices that came stand
                testsupport::letGoneBoxesPass();
                testsupport::tapAt(win, QPoint(400, 700));
                ASSERT_TRUE(waitUntil([bar] { return bar->isVisible(); }, kWaitMs));
            }
            operatorTaps(bar->systemParaButton);
            auto* settings = static_cast<WizardParaWidget*>(win->pages[RoVaRudazo::kPageSettings]);
            ASSERT_TRUE(settings->isVisible());
            operatorTaps(settings->button(settings::kToIO));
            ASSERT_EQ(settings->page(), settings::kPageIO);
            settings->comboBox(settings::kOut1Init)->setCurrentIndex(1);
            board.clearWords();
            // Confirm (tapped again while the page stands: the first tap after the
            // page change is at times not taken here)
            for (int tapNo = 0; tapNo < 3 && settings->isVisible(); ++tapNo) {
                operatorTaps(settings->button(settings::kConfirm));
                waitUntil([settings] { return !settings->isVisible(); }, 1000);
            }
            ASSERT_FALSE(settings->isVisible());
            EXPECT_TRUE(waitUntil([] { return !FaultNotice::standing(KeptLevels::kUnknownFault); }, kWaitMs));
            EXPECT_TRUE(waitUntil([&] { return !board.received().empty(); }, kWaitMs)) << "the board gets words again";
            EXPECT_TRUE(everyWordLocksLow(board.received())) << ::testing::PrintToString(board.received());
            EXPECT_FALSE(KeptLevels::unknown("PARAM.levels"));
            const std::optional<KeptLevels> kept = KeptLevels::recall("PARAM.levels");
            ASSERT_TRUE(kept.has_value()) << "the levels saved are kept";
            EXPECT_EQ(kept->outInitState[0], 1);
            win->hide();
            f.destroy();
        }
        board.stop();
    }
}

// PARAM.db and its factory copy damaged: PARAM.db is built fresh without a
// region. The clamp stays held through judged cycles (also after a restart), a
// notice stands and the record says the teaching was lost, until the operator
// stops detection or saves a region in the editor.
TEST(StoreRepair, FreshParamDbWithoutRegionsHoldsTheClampUntilTaughtOrStopped)
{
    enum class End { Stop, Teach };
    for (const End end : {End::Stop, End::Teach}) {
        SCOPED_TRACE(end == End::Stop ? "stopped" : "taught");
        BoardRig board(kWaitMs);
        ASSERT_TRUE(board.start());
        {
            MainWindowFixture f;
            teachingLost(1);
            Running run(f, board);
            ASSERT_TRUE(run.start()) << "no restart";
            EXPECT_TRUE(recorded(TeachingLoss::kRecordRow));
            EXPECT_TRUE(waitUntil(noticeStands, kWaitMs));
            for (int i = 0; i < 2; ++i) {
                const std::vector<int> words = run.judgedCycle();
                EXPECT_TRUE(everyWordHolds(words)) << "cycle " << i << ": " << ::testing::PrintToString(words);
            }
            EXPECT_TRUE(noticeStands());

            if (end == End::Stop) {
                // a restart changes nothing
                run.stop();
                ASSERT_TRUE(run.start());
                EXPECT_TRUE(waitUntil(noticeStands, kWaitMs)) << "after a restart";
                const std::vector<int> words = run.judgedCycle();
                EXPECT_TRUE(everyWordHolds(words)) << "after a restart: " << ::testing::PrintToString(words);

                // the operator stops detection: the machine is the operator's again
                f.answer.yes();
                run.showBar();
                tap(run.win, run.bar()->startStopButton);
                ASSERT_TRUE(waitUntil([&] { return run.win->detectState == 3; }, kWaitMs)) << "stopped";
                EXPECT_TRUE(waitUntil([&] { return !(board.sim.outputWord() & kClamp); }, kWaitMs))
                    << "the stop frees the clamp";
            } else {
                run.teach(0);
                // the next cycle judged OK frees the clamp
                const auto began = std::chrono::steady_clock::now();
                const std::vector<int> words = run.judgedCycle();
                EXPECT_TRUE(board.clampFree(began)) << ::testing::PrintToString(words);
            }
            EXPECT_TRUE(waitUntil([] { return !noticeStands(); }, kWaitMs)) << "the notice ends";
            EXPECT_FALSE(QFile::exists(TeachingLoss::kFile));
        }
        board.stop();
    }
}

// Two cameras, PARAM.db and its factory copy damaged; the operator teaches the
// first camera's steps alone. The second camera's steps are not inspected: every
// cycle holds the clamp, its view says it was not inspected (not OK), nothing is
// counted for it, and the notice names its steps, no longer the first's; a step
// turned off in the settings is no longer named. Once it is taught too, the next
// cycle judged OK frees the clamp.
TEST(StoreRepair, ACameraStillWithoutRegionsHoldsTheClampAndCountsNothing)
{
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    {
        MainWindowFixture f;
        teachingLost(2);
        Running run(f, board, 2);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(waitUntil(noticeStands, kWaitMs));
        for (int camera : {1, 2})
            for (int step : {1, 2})
                EXPECT_TRUE(named(camera, step)) << standingNotice().toStdString();

        run.teach(0);
        ASSERT_TRUE(waitUntil([&] { return !named(1, 1) && !named(1, 2); }, kWaitMs)) << standingNotice().toStdString();
        EXPECT_TRUE(named(2, 1) && named(2, 2)) << standingNotice().toStdString();

        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const int first = gAllNum[0], second = gAllNum[1];
            const std::vector<int> words = run.judgedCycle();
            EXPECT_TRUE(everyWordHolds(words)) << ::testing::PrintToString(words);
            EXPECT_FALSE(run.view(0)->uninspected);
            EXPECT_TRUE(run.view(1)->uninspected) << "the view says it was not inspected";
            EXPECT_EQ(gAllNum[0], first + 2) << "the taught camera is counted";
            EXPECT_EQ(gAllNum[1], second) << "the untaught camera is not";
        }

        // the operator turns product detection off in the settings: its step is no
        // longer waited for, the mould's step still is
        run.showBar();
        tap(run.win, run.bar()->systemParaButton);
        ASSERT_TRUE(run.settings()->isVisible());
        tap(run.win, run.settings()->checkBox(settings::kProdDetect));
        f.answer.yes();
        tap(run.win, run.settings()->button(settings::kConfirm));
        ASSERT_FALSE(run.settings()->isVisible());
        EXPECT_TRUE(waitUntil([&] { return !named(2, 1); }, kWaitMs)) << standingNotice().toStdString();
        EXPECT_TRUE(named(2, 2)) << standingNotice().toStdString();
        EXPECT_TRUE(everyWordHolds(run.judgedCycle(1)));

        run.teach(1);
        EXPECT_TRUE(waitUntil([] { return !noticeStands(); }, kWaitMs)) << "the notice ends";
        const std::vector<int> words = run.judgedCycle(1);
        EXPECT_FALSE(words.back() & kClamp) << ::testing::PrintToString(words);
        EXPECT_FALSE(run.view(1)->uninspected);
        EXPECT_FALSE(QFile::exists(TeachingLoss::kFile));
    }
    board.stop();
}

// Which steps the lost teaching counts as taught, as the store holds them: a
// step is taught by a region that judges, not by an ignore region or a
// positioning one alone (they leave out or align what others judge); a region
// row the store lacks is loaded as a new defect region, which judges.
TEST(StoreRepair, OnlyARegionThatJudgesTeachesAStep)
{
    MainWindowFixture f;   // a program folder
    struct Case
    {
        const char* what;
        QString detect;                 // the row "detect0"
        std::vector<QString> regions;   // the rows "ROI0-<r>"
        bool taught;
    };
    const auto region = [](int func) { return QString("3 25 100 %1 1 0 4 10 10 200 200").arg(func); };
    const Case cases[] = {
        {"no region", "0", {}, false},
        {"an ignore region alone", "1", {region(kFuncIgnore)}, false},
        {"a positioning region alone", "1", {region(kFuncPosition)}, false},
        {"ignore, position and angle", "3", {region(kFuncIgnore), region(kFuncPosition), region(kFuncAngle)}, false},
        {"a defect region", "1", {region(kFuncDefect)}, true},
        {"an ignore region and a white area", "2", {region(kFuncIgnore), region(kFuncWhite)}, true},
        {"a region row missing", "1", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "taughtSteps");
            db.setDatabaseName("taught-steps.db");
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("drop table if exists cammer0"));
            ASSERT_TRUE(q.exec("create table cammer0(name text, value text)"));
            ASSERT_TRUE(q.exec(QString("insert into cammer0 values('detect0', '%1 0 0 0 0 0 0 0 0')").arg(c.detect)));
            for (int r = 0; r < int(c.regions.size()); ++r)
                ASSERT_TRUE(q.exec(QString("insert into cammer0 values('ROI0-%1', '%2')").arg(r).arg(c.regions[r])));
            EXPECT_EQ(TeachingLoss::untaught(db, 1, 1 << 0), c.taught ? 0u : TeachingLoss::bit(0, 0));
            db.close();
        }
        QSqlDatabase::removeDatabase("taughtSteps");
    }
}

// PARAM.db and its factory copy damaged; the operator saves only an ignore
// region in each step in Area Settings: nothing is judged there, so the steps
// are still untaught: the notice names them, every cycle holds the clamp and the
// view says it was not inspected, also after a restart. Once a region that judges
// is saved beside it, the notice ends and a cycle judged OK frees the clamp.
TEST(StoreRepair, AStepWithOnlyAnIgnoreRegionIsStillUntaught)
{
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    {
        MainWindowFixture f;
        teachingLost(1);
        Running run(f, board);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(waitUntil(noticeStands, kWaitMs));

        run.teach(0, {kFuncIgnore});
        ASSERT_EQ(run.view(0)->pLiveBlock->roiCount[0], 1) << "the ignore region was saved";
        ASSERT_EQ(run.view(0)->pLiveBlock->funcType[0][0], int(kFuncIgnore));
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "saved in Area Settings" : "after a restart");
            if (pass == 1) {
                run.stop();
                ASSERT_TRUE(run.start());
            }
            ASSERT_TRUE(waitUntil(noticeStands, kWaitMs));
            EXPECT_TRUE(named(1, 1) && named(1, 2)) << standingNotice().toStdString();
            const int counted = gAllNum[0];
            const std::vector<int> words = run.judgedCycle();
            EXPECT_TRUE(everyWordHolds(words)) << ::testing::PrintToString(words);
            EXPECT_TRUE(run.view(0)->uninspected) << "the view says it was not inspected";
            EXPECT_EQ(gAllNum[0], counted) << "nothing counted";
        }

        run.teach(0, {kFuncIgnore, kFuncWhite});
        EXPECT_TRUE(waitUntil([] { return !noticeStands(); }, kWaitMs)) << standingNotice().toStdString();
        const auto began = std::chrono::steady_clock::now();
        const std::vector<int> words = run.judgedCycle();
        EXPECT_TRUE(board.clampFree(began)) << ::testing::PrintToString(words);
        EXPECT_FALSE(QFile::exists(TeachingLoss::kFile));
    }
    board.stop();
}

// PARAM.db and RECORD.db damaged, PARAM.db's factory copy damaged as well (it is
// built fresh) or sound (it is restored from it): the program is killed the
// moment the new PARAM.db stands in place, then the next start meets the
// record's repair box and its restart. The loss is marked before the swap, so it
// stands through all of it (with its record line still to write while that box
// waits); the start after the restart holds the clamp, shows the notice and
// writes the line of its cause, once: a further start writes it no more.
TEST(StoreRepair, TheLostTeachingOutlivesTheNextRepairBoxAndItsRestart)
{
    constexpr int kRecordRepairRow = 721;
    for (const bool factoryDamaged : {true, false}) {
        SCOPED_TRACE(factoryDamaged ? "built fresh" : "restored from the factory copy");
        BoardRig board(kWaitMs);
        ASSERT_TRUE(board.start());
        {
            MainWindowFixture f;
            installFleetCameras(1, kW, kH);
            MainWindowFixture::keepLevels();
            MainWindowFixture::damageOnePage("PARAM.db");
            if (factoryDamaged)
                MainWindowFixture::damageOnePage("paraGroup/default/PARAM.db");
            MainWindowFixture::damageOnePage("RECORD.db");
            f.answer.standAside(true);
            // every repair box confirmed; while the record's waits, is the loss marked?
            bool recordBox = false, markedThen = false;
            QTimer boxes;
            QObject::connect(&boxes, &QTimer::timeout, [&] {
                if (!gpWarnBox || QApplication::activeModalWidget() != gpWarnBox)
                    return;
                if (gpWarnBox->text() == text(kRecordRepairRow)) {
                    recordBox = true;
                    markedThen = TeachingLoss::marked() && TeachingLoss::recordPending();
                }
                gpWarnBox->done(0);
            });
            boxes.start(50);
            // the kill: the program ends right after the new PARAM.db took the old one's place
            bool swapped = false;
            StoreCheck::setSwapSeam([&swapped](const QString& file) {
                if (file != "PARAM.db" || swapped)
                    return;
                swapped = true;
                throw SandboxRestart{ProgramRun::kKilled};
            });
            EXPECT_FALSE(f.build()) << "killed at the swap";
            StoreCheck::setSwapSeam(nullptr);
            ASSERT_TRUE(swapped);
            ASSERT_TRUE(MainStores::usable("PARAM.db", "sysparam"));
            EXPECT_FALSE(recordBox) << "the kill came before the record's repair";
            EXPECT_FALSE(f.build()) << "the record's repair restarts the program";
            boxes.stop();
            ASSERT_TRUE(recordBox) << "the record's repair box came";
            EXPECT_TRUE(markedThen) << "the loss was not marked while the next box waited";
            f.answer.standAside(false);

            const QString line =
                text(factoryDamaged ? TeachingLoss::kRecordRow : TeachingLoss::kRecordFactoryCopyRow);
            Running run(f, board);
            ASSERT_TRUE(run.start()) << "no restart now";
            EXPECT_TRUE(waitUntil(noticeStands, kWaitMs));
            EXPECT_TRUE(named(1, 1) && named(1, 2)) << standingNotice().toStdString();
            EXPECT_TRUE(everyWordHolds(run.judgedCycle()));
            EXPECT_EQ(linesOf(line), 1);
            EXPECT_TRUE(waitUntil([] { return !TeachingLoss::recordPending(); }, kWaitMs)) << "the marker knows it";
            run.stop();
            ASSERT_TRUE(run.start());
            EXPECT_TRUE(waitUntil(noticeStands, kWaitMs)) << "after a further start";
            EXPECT_EQ(linesOf(line), 1) << "written once";
        }
        board.stop();
    }
}

// PARAM.db alone damaged, its factory copy sound: the repair restores it from the
// factory copy, which holds no region, and restarts. That start holds the clamp
// as one built fresh: the notice names every camera's step in use, the record
// says the store was restored from its factory copy (not that both copies were
// damaged), every cycle holds the clamp, the step is not inspected and nothing
// is counted, until the operator teaches the steps.
TEST(StoreRepair, AParamDbRestoredFromItsFactoryCopyHoldsTheClampUntilTaught)
{
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    {
        MainWindowFixture f;
        installFleetCameras(1, kW, kH);
        MainWindowFixture::keepLevels();
        MainWindowFixture::damageOnePage("PARAM.db");
        EXPECT_FALSE(f.build()) << "the repair restarts the machine";
        ASSERT_TRUE(TeachingLoss::marked()) << "marked before the restart";

        Running run(f, board);
        ASSERT_TRUE(run.start()) << "no further restart";
        ASSERT_TRUE(waitUntil(noticeStands, kWaitMs));
        EXPECT_TRUE(standingNotice().startsWith(text(TeachingLoss::kNoticeRegionsMissingRow))) << standingNotice().toStdString();
        EXPECT_TRUE(named(1, 1) && named(1, 2)) << standingNotice().toStdString();
        EXPECT_TRUE(recorded(TeachingLoss::kRecordFactoryCopyRow));
        EXPECT_FALSE(recorded(TeachingLoss::kRecordRow)) << "both copies were not damaged";
        for (int i = 0; i < 2; ++i) {
            const int counted = gAllNum[0];
            const std::vector<int> words = run.judgedCycle();
            EXPECT_TRUE(everyWordHolds(words)) << "cycle " << i << ": " << ::testing::PrintToString(words);
            EXPECT_TRUE(run.view(0)->uninspected);
            EXPECT_EQ(gAllNum[0], counted) << "nothing counted";
        }
        run.teach(0);
        EXPECT_TRUE(waitUntil([] { return !noticeStands(); }, kWaitMs)) << "the notice ends";
        const auto began = std::chrono::steady_clock::now();
        const std::vector<int> words = run.judgedCycle();
        EXPECT_TRUE(board.clampFree(began)) << ::testing::PrintToString(words);
        EXPECT_FALSE(QFile::exists(TeachingLoss::kFile));
    }
    board.stop();
}

// A marker left by a repair or a group restore, and PARAM.db holding regions for
// every camera and step in use at the next start (a group restored meanwhile):
// the marker goes, no loss is claimed (no line, no notice) and a cycle judged OK
// frees the clamp.
TEST(StoreRepair, AMarkerThatFindsRegionsGoesWithoutAClaimedLoss)
{
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    {
        MainWindowFixture f;
        installFleetCameras(1, kW, kH);
        Running run(f, board);
        ASSERT_TRUE(run.start());
        run.teach(0);
        run.stop();
        ASSERT_TRUE(TeachingLoss::markLoss(TeachingLoss::Cause::FactoryCopy));
        ASSERT_TRUE(run.start());
        EXPECT_FALSE(TeachingLoss::marked());
        const auto began = std::chrono::steady_clock::now();
        const std::vector<int> words = run.judgedCycle();
        EXPECT_TRUE(board.clampFree(began)) << ::testing::PrintToString(words);
        EXPECT_FALSE(noticeStands());
        EXPECT_FALSE(recorded(TeachingLoss::kRecordFactoryCopyRow));
    }
    board.stop();
}

// The marker cannot be written (its place is taken, as on a full or read-only
// disk) when PARAM.db comes back without regions: the loss is held all the same
// for this run (a restore from the factory copy goes on without its restart,
// which would forget it), and the log, the record line and the notice say that
// the mark is missing.
TEST(StoreRepair, AMarkThatCannotBeWrittenIsToldAndTheLossHeldAllTheSame)
{
    for (const bool factoryDamaged : {false, true}) {
        SCOPED_TRACE(factoryDamaged ? "built fresh" : "restored from the factory copy");
        BoardRig board(kWaitMs);
        ASSERT_TRUE(board.start());
        {
            MainWindowFixture f;
            installFleetCameras(1, kW, kH);
            MainWindowFixture::keepLevels();
            MainWindowFixture::damageOnePage("PARAM.db");
            if (factoryDamaged)
                MainWindowFixture::damageOnePage("paraGroup/default/PARAM.db");
            ASSERT_TRUE(QDir().mkpath(QString(TeachingLoss::kFile) + "/in-the-way"));
            LogCapture log;
            Running run(f, board);
            ASSERT_TRUE(run.start()) << "no restart: it would forget the loss";
            EXPECT_GE(log.count("the lost teaching cannot be marked"), 1);
            ASSERT_TRUE(waitUntil(noticeStands, kWaitMs));
            EXPECT_TRUE(standingNotice().contains(text(TeachingLoss::kUnmarkedRow))) << standingNotice().toStdString();
            const QString line = text(factoryDamaged ? TeachingLoss::kRecordRow : TeachingLoss::kRecordFactoryCopyRow)
                + ' ' + text(TeachingLoss::kUnmarkedRow);
            EXPECT_EQ(linesOf(line), 1) << MainWindowFixture::recordRows().join("\n").toStdString();
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(everyWordHolds(run.judgedCycle())) << "cycle " << i;
            run.stop();
            TeachingLoss::unmark();
        }
        board.stop();
    }
}

// What brings PARAM.db back decides whether the loss is marked, and the marker
// keeps its cause for a truthful record line: a store built fresh always; the
// factory copy, a parameter group (the default one too) or a group lacking a
// camera's table when a camera's step in use is left without a region that
// judges; a store with regions for all of them never. A marker of the same cause
// stands as it is (its line once); another cause replaces it, its line to write.
TEST(StoreRepair, WhatBringsPARAMdbBackWithoutRegionsMarksTheLossWithItsCause)
{
    using Cause = TeachingLoss::Cause;
    MainWindowFixture f;   // a program folder and the text table
    const QString factory = "paraGroup/default/PARAM.db";
    const int steps = TeachingLoss::stepsIn(factory);
    ASSERT_EQ(steps, 0b11) << "the factory parameters run the product and the mould step";
    const auto group = [&](const QString& name, int taughtCameras) {
        QDir().mkpath("paraGroup/" + name);
        QFile::remove("paraGroup/" + name + "/PARAM.db");
        QFile::copy(factory, "paraGroup/" + name + "/PARAM.db");
        teachStore("paraGroup/" + name + "/PARAM.db", taughtCameras, steps);
        return "paraGroup/" + name + "/PARAM.db";
    };
    struct Case
    {
        const char* what;
        Cause cause;
        QString file;
        QString group;
        int cameras;
        bool marked;
        int recordRow;
    };
    const Case cases[] = {
        {"restored from the factory copy, which holds no region", Cause::FactoryCopy, factory, {}, kMaxCamera, true,
         TeachingLoss::kRecordFactoryCopyRow},
        {"built fresh", Cause::BuiltFresh, "no-such.db", {}, kMaxCamera, true, TeachingLoss::kRecordRow},
        {"a group without regions", Cause::Group, group("job", 0), "job", 1, true, TeachingLoss::kRecordGroupRow},
        {"the default group", Cause::Group, factory, "default", 1, true, TeachingLoss::kRecordGroupRow},
        {"a group without the second camera's table", Cause::Group, group("one", 1), "one", 2, true,
         TeachingLoss::kRecordGroupRow},
        {"a group with regions for both cameras", Cause::Group, group("two", 2), "two", 2, false, 0},
        {"a factory copy with regions for every camera", Cause::FactoryCopy, group("all", kMaxCamera), {}, kMaxCamera,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeachingLoss::unmark();
        const TeachingLoss::Marking m = TeachingLoss::markIfUntaught(c.cause, c.file, c.cameras, steps, c.group);
        EXPECT_EQ(m, c.marked ? TeachingLoss::Marking::Marked : TeachingLoss::Marking::None);
        const std::optional<TeachingLoss::Marker> marker = TeachingLoss::marker();
        ASSERT_EQ(marker.has_value(), c.marked);
        if (!marker)
            continue;
        EXPECT_TRUE(QFileInfo(TeachingLoss::kFile).isFile()) << "on disk";
        EXPECT_EQ(marker->cause, c.cause);
        EXPECT_TRUE(marker->recordPending);
        for (int lan = 0; lan < kLanCols; ++lan) {
            const QString line = TeachingLoss::recordText(*marker, lan);
            EXPECT_EQ(line, QString(gaLanStr[c.recordRow][lan]).arg(c.group)) << lan;
            EXPECT_FALSE(line.isEmpty());
        }
    }

    // the same cause again: the loss stands as it was, its line written once
    TeachingLoss::unmark();
    ASSERT_TRUE(TeachingLoss::markLoss(Cause::FactoryCopy));
    TeachingLoss::recorded();
    ASSERT_TRUE(TeachingLoss::markLoss(Cause::FactoryCopy));
    EXPECT_FALSE(TeachingLoss::recordPending()) << "one loss, one line";
    // another cause: a new loss, its line to write
    ASSERT_TRUE(TeachingLoss::markLoss(Cause::Group, "job"));
    EXPECT_TRUE(TeachingLoss::recordPending());
    EXPECT_EQ(TeachingLoss::marker()->group, "job");

    // a marker that cannot be written: held in memory, and said so
    TeachingLoss::unmark();
    ASSERT_TRUE(QDir().mkpath(QString(TeachingLoss::kFile) + "/in-the-way"));
    EXPECT_EQ(TeachingLoss::markIfUntaught(Cause::FactoryCopy, factory, 1, steps), TeachingLoss::Marking::Unwritten);
    ASSERT_TRUE(TeachingLoss::marked());
    EXPECT_TRUE(TeachingLoss::marker()->inMemory);
    EXPECT_TRUE(TeachingLoss::recordPending());
    TeachingLoss::unmark();
    EXPECT_FALSE(TeachingLoss::marked());
}

// PARAM.db and its factory copy damaged, and the fresh PARAM.db cannot be built
// (its part file's place is taken): the rebuild never comes, as after a kill or a
// power cut right before it. The lost teaching is marked before PARAM.db is built
// anew, so this start already holds the clamp through its cycles and shows the
// notice; the next start, which builds PARAM.db, holds it as well, and the loss
// has one record line over both starts.
TEST(StoreRepair, TheLostTeachingIsMarkedBeforePARAMdbIsBuiltAnew)
{
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    {
        MainWindowFixture f;
        teachingLost(1);
        ASSERT_TRUE(QDir().mkpath("PARAM.db.part/in-the-way"));
        Running run(f, board);
        ASSERT_TRUE(run.start()) << "no restart";
        EXPECT_FALSE(MainStores::usable("PARAM.db", "sysparam")) << "PARAM.db was not built";
        EXPECT_TRUE(TeachingLoss::marked()) << "the loss was not marked before the rebuild";
        EXPECT_TRUE(waitUntil(noticeStands, kWaitMs));
        EXPECT_TRUE(everyWordHolds(run.judgedCycle(1))) << "the mould step alone, on the parameters' defaults";
        run.stop();

        ASSERT_TRUE(QDir("PARAM.db.part").removeRecursively());
        ASSERT_TRUE(run.start());
        EXPECT_TRUE(MainStores::usable("PARAM.db", "sysparam")) << "built at this start";
        EXPECT_TRUE(waitUntil(noticeStands, kWaitMs));
        EXPECT_TRUE(everyWordHolds(run.judgedCycle()));
        EXPECT_EQ(linesOf(text(TeachingLoss::kRecordRow)), 1);
    }
    board.stop();
}

// A machine on parameter group "g2" whose PARAM.db and factory copy are
// damaged: the PARAM.db built anew is no group's, and the IO panel no longer
// names "g2" (the factory group has no caption).
TEST(StoreRepair, AParamDbBuiltAnewTakesAwayTheGroupsCaption)
{
    constexpr int kGroupCaptionRow = 557;
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    {
        MainWindowFixture f;
        ASSERT_TRUE(QDir().mkpath("paraGroup/g2"));
        QFile group("sysadd.txt");
        ASSERT_TRUE(group.open(QIODevice::WriteOnly | QIODevice::Truncate) && group.write("1\n") == 2);
        group.close();
        teachingLost(1);
        Running run(f, board);
        ASSERT_TRUE(run.start());
        QWidget* panel = run.win->pages[RoVaRudazo::kPageIOPanel];
        ASSERT_TRUE(panel->isVisible());
        panel->repaint();
        QStringList drawn;
        for (const DrawnText& t : ScreenCheck::textsDrawn(panel))
            drawn << t.text;
        EXPECT_FALSE(drawn.contains(text(kGroupCaptionRow) + "g2")) << drawn.join(" | ").toStdString();
        EXPECT_EQ(gpWPara->paraGroupIndex, 0);
    }
    board.stop();
}

// The lost teaching on the panel in Chinese and Japanese, after a cycle: the
// camera's header says it was not inspected, as its view does (never that the
// mould was inspected), and the notice names the camera and its steps as the
// editor does, none of their words split between lines and all of it readable
// (pictures in the screenshot folder).
TEST(StoreRepair, TheUntaughtHeaderAndNoticeOnThePanel)
{
    constexpr int kInspectedRow = 528, kNotInspectedRow = 825;
    const QChar nbsp(0x00A0);
    const QStringList keep[4] = {{QString("1号相机%1产品").arg(nbsp), QString("1号相机%1模具").arg(nbsp), "区域设置", "合模"},
                                 {},
                                 {},
                                 {QString("1号カメラ%1製品").arg(nbsp), QString("1号カメラ%1金型").arg(nbsp), "領域設定",
                                  "型締め"}};
    for (int lan : {0, 3}) {
        SCOPED_TRACE(ScreenCheck::lanName(lan).toStdString());
        BoardRig board(kWaitMs);
        ASSERT_TRUE(board.start());
        {
            MainWindowFixture f;
            loadSkinPictures();
            installFleetCameras(1, kW, kH);
            // the panel's language, kept beside PARAM.db by a start
            storeLanguage(lan);
            ASSERT_TRUE(f.buildOnPanel());
            f.destroy();
            teachingLost(1);
            Running run(f, board);
            ASSERT_TRUE(run.start());
            ASSERT_EQ(gLan, lan);
            ASSERT_TRUE(waitUntil(noticeStands, kWaitMs));
            EXPECT_TRUE(everyWordHolds(run.judgedCycle()));
            ASSERT_TRUE(run.view(0)->uninspected);

            // the moment the cycle's step is shown judged
            QApplication::processEvents();
            run.win->displayPhase = 2;
            run.view(0)->repaint();
            const QImage shot = panelPicture(run.win);
            EXPECT_EQ(shot.size(), QSize(1920, 1080));
            EXPECT_FALSE(ScreenCheck::save(shot, QString("untaught-header-notice_%1").arg(ScreenCheck::lanName(lan)))
                             .isEmpty());
            QStringList header;
            for (const DrawnText& t : ScreenCheck::textsDrawn(run.view(0)))
                if (t.text.startsWith(gaLanStr[313][lan].arg(1).section(' ', 0, 0)))
                    header << t.text;
            ASSERT_EQ(header.size(), 1) << header.join(" | ").toStdString();
            EXPECT_TRUE(header[0].endsWith(text(kNotInspectedRow))) << header[0].toStdString();
            EXPECT_FALSE(header[0].contains(text(kInspectedRow))) << header[0].toStdString();

            ASSERT_TRUE(gpWarnBox->isVisible());
            const QString notice = standingNotice();
            for (int step : {1, 2})
                EXPECT_TRUE(named(1, step)) << notice.toStdString();
            QStringList lines;
            for (const DrawnText& t : ScreenCheck::textsDrawn(gpWarnBox))
                lines << t.text;
            lines = testsupport::linesOf(notice, lines);
            const QStringList faults = testsupport::lineFaults(notice, lines, keep[lan]);
            EXPECT_TRUE(faults.isEmpty()) << lines.join(" | ").toStdString() << "\n  " << faults.join("\n  ").toStdString();
            const QStringList unreadable = ScreenCheck::unreadable(gpWarnBox) + ScreenCheck::unreadable(run.win);
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join("\n  ").toStdString();
        }
        board.stop();
    }
}

// The notices as the operator reads them in the warning box, in every language:
// whole, in readable type (pictures in the screenshot folder).
TEST(StoreRepair, NothingTaughtNoticeShowsWholeInEveryLanguage)
{
    MainWindowFixture f;   // the text table
    const struct
    {
        const char* name;
        const char* key;
        int row;
    } notices[] = {{"nothing-taught", TeachingLoss::kFaultKey, TeachingLoss::kNoticeRow},
                   {"levels-unknown", KeptLevels::kUnknownFault, KeptLevels::kUnknownNoticeRow}};
    for (const auto& n : notices)
        for (int lan = 0; lan < kLanCols; ++lan) {
            WarnBox box(nullptr);
            box.confirmButton->setText(gaLanStr[121][lan]);
            box.raiseNotice(n.key, gaLanStr[n.row][lan]);
            QApplication::processEvents();
            ASSERT_TRUE(box.isVisible());
            const QString file = QString("%1_%2").arg(n.name, ScreenCheck::lanName(lan));
            EXPECT_FALSE(ScreenCheck::save(box.grab().toImage(), file).isEmpty()) << file.toStdString();
            const QStringList faults = ScreenCheck::unreadable(&box);
            EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
        }
}

// The group restore's question as the operator reads it, naming two cameras'
// product and mould steps, in every language: whole, in readable type (pictures
// in the screenshot folder).
TEST(StoreRepair, TheRestoreQuestionNamingTheStepsShowsWholeInEveryLanguage)
{
    MainWindowFixture f;   // the text table
    const TeachingLoss::Set steps =
        TeachingLoss::bit(0, 0) | TeachingLoss::bit(0, 1) | TeachingLoss::bit(1, 0) | TeachingLoss::bit(1, 1);
    const int saved = gLan;
    for (int lan = 0; lan < kLanCols; ++lan) {
        gLan = lan;
        ChooseBox box(nullptr, 750, 370);
        box.setText(QString(gaLanStr[285][lan]) + '\n'
                    + QString(gaLanStr[TeachingLoss::kGroupQuestionRow][lan]).arg(TeachingLoss::places(steps, lan, 0)));
        box.show();
        QApplication::processEvents();
        const QString file = QString("restore-question-untaught_%1").arg(ScreenCheck::lanName(lan));
        EXPECT_FALSE(ScreenCheck::save(box.grab().toImage(), file).isEmpty()) << file.toStdString();
        const QStringList faults = ScreenCheck::unreadable(&box);
        EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    }
    gLan = saved;
}
