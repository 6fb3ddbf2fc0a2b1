// The moulding machine on the board simulator, its mould-open signal a 300 ms
// pulse and its mould closed only while the clamp lock is off, beside the built
// program run as a process on its own screen (Qt's VNC platform, in a private
// network namespace: ctest entry test_inspection_window_MouldsOn through
// tests/devices/netns-run.sh). What must hold whatever happens to the program:
// - the machine moulds on after every start, by itself or after the one tap the
//   program's notice asks for; the test taps that notice's button as an operator
//   does, only while the mould stands open waiting;
// - the mould never stands open waiting longer than a few seconds without the
//   operator being told;
// - every opening is taken into a cycle exactly once over all the program's
//   runs ("mould opening taken" in its log; an opening judged anew after a
//   restart or a doubt says so apart), and the clamp lock held it until then;
// - every release the board was sent (its word from the clamp locked to free,
//   on the simulator's own record) followed a judged OK of the opening the mould
//   stood on: the program's log has that opening taken (or judged anew) after
//   the mould opened, and then its OK, before the release.
// The program is ended as the operator and the panel end it: SIGTERM at random
// phases of the cycle (right after a release among them), a language switch and
// Shut Down through the gate (exit code 3, restarted as the panel restarts it);
// and it runs on a poor line (every other poll lost, the rest 20-80 ms late).

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <random>

#include "IOBoardSim.h"
#include "app/Globals.h"
#include "app/device/DeviceGate.h"
#include "app/lang/UiTextTable.h"
#include "inspection/window/MainStores.h"
#include "settings/wizard/SettingsControls.h"
#include "tests/inspection/window/fixtures/FullHdScreen.h"
#include "tests/inspection/window/fixtures/PanelOperator.h"
#include "tests/inspection/window/fixtures/ProgramRun.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"
#include "ui/boxes/NoticeLayout.h"

namespace {

constexpr quint16 kVncPort = 5933;
constexpr int kPulseMs = 300;
constexpr int kClosedMs = 1000;     // the mould stays closed this long between openings (less than a restart takes)
constexpr qint64 kUntoldMs = 6000;  // the longest the mould may stand open waiting, the operator untold

using SteadyClock = std::chrono::steady_clock;

int countIn(const QByteArray& log, const char* what) { return log.count(what); }

// The wall-clock time (ms since the epoch) of a line of the program's log
// ("I20261217 15:44:26.123456 ...", or without the year), -1 for a line without one.
qint64 logLineMs(const QByteArray& line)
{
    static const QRegularExpression stamp(
        QStringLiteral("^[IWEF](\\d{4})?(\\d{2})(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})"));
    const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(line.left(32)));
    if (!m.hasMatch())
        return -1;
    const int year = m.captured(1).isEmpty() ? QDate::currentDate().year() : m.captured(1).toInt();
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return -1;
    return QDateTime(date, time).toMSecsSinceEpoch();
}

// A steady-clock moment of the simulator as wall-clock ms since the epoch.
qint64 wallMs(std::chrono::steady_clock::time_point t)
{
    const auto since = std::chrono::steady_clock::now() - t;
    return QDateTime::currentMSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// The program, its folder, the board with the machine on it, and the operator at the screen.
class Plant
{
public:
    Plant()
    {
        sim_.open();
        sim_.start();
    }
    ~Plant()
    {
        if (monitor_.running())
            monitor_.kill();
        sim_.stop();
    }

    IOBoardSim& sim() { return sim_; }
    ProgramRun& monitor() { return monitor_; }
    const TempProgramFolder& folder() const { return folder_; }
    PanelOperator& op() { return op_; }

    // Starts the program; true once the board is sent words and the screen answers.
    bool start()
    {
        monitor_.start(folder_, sim_, QString("vnc:size=1920x1080:port=%1").arg(kVncPort));
        if (!monitor_.process.waitForStarted())
            return false;
        const size_t before = outputWords(sim_).size();
        if (!testsupport::waitUntil([&] { return outputWords(sim_).size() > before || !monitor_.running(); }, 60000)
            || !monitor_.running()) {
            ADD_FAILURE() << "the program did not reach the board:\n" << folder_.programLog().right(3000).toStdString();
            return false;
        }
        reachedBoard_ = SteadyClock::now();
        return op_.connect();
    }
    void startMachine() { sim_.setMachine(kPulseMs, kClosedMs); }

    int closedOpenings() const
    {
        int closed = 0;
        for (const auto& o : sim_.openings())
            closed += o.closedAgain;
        return closed;
    }
    // How long the mould has stood open waiting (its pulse over, not closed) while
    // this run of the program drives the board and since the operator last
    // answered the notice, 0 when it does not.
    qint64 standingMs() const
    {
        const auto openings = sim_.openings();
        if (openings.empty() || !openings.back().pulseOver || openings.back().closedAgain)
            return 0;
        const auto since = std::max({openings.back().pulseEnded, reachedBoard_, answered_});
        return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
    }
    // The program's notice that asks for the mould to be judged stands.
    bool asked() const
    {
        const QByteArray log = folder_.programLog();
        return countIn(log, "fault mould-waits raised") > countIn(log, "fault mould-waits cleared");
    }

    // The machine runs until `more` further openings have closed. Meanwhile the
    // operator taps the notice's button while it asks and the mould stands open
    // waiting; the mould standing longer untold is a failure.
    bool mouldOn(int more, int timeoutMs)
    {
        const int target = closedOpenings() + more;
        const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        qint64 lastTap = -1;
        while (closedOpenings() < target) {
            if (SteadyClock::now() > end || !monitor_.running()) {
                ADD_FAILURE() << "the machine did not mould on: " << closedOpenings() << " of " << target
                              << " openings closed, the mould standing " << standingMs() << " ms; the screen: "
                              << op_.keepScreen("not moulding on").toStdString() << "\n"
                              << lastRunLog().toStdString();
                return false;
            }
            const qint64 standing = standingMs();
            const bool told = asked();
            if (standing > kUntoldMs && !told) {
                ADD_FAILURE() << "the mould stood open " << standing << " ms and the operator was not told; the screen: "
                              << op_.keepScreen("untold").toStdString() << "\n"
                              << lastRunLog().toStdString();
                return false;
            }
            // an operator reads the notice and looks at the machine before tapping
            const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   SteadyClock::now().time_since_epoch())
                                   .count();
            if (told && standing > 500 && (lastTap < 0 || now - lastTap > 3000) && op_.tapNoticeAction()) {
                ++taps;
                lastTap = now;
                answered_ = SteadyClock::now();
            }
            QThread::msleep(100);
        }
        return true;
    }

    // Waits for the next opening's edge to come (the machine opens).
    bool nextOpening(int timeoutMs)
    {
        const size_t before = sim_.openings().size();
        return testsupport::waitUntil([&] { return sim_.openings().size() > before || !monitor_.running(); },
                                      timeoutMs)
            && monitor_.running();
    }

    // Every opening that closed was taken into a cycle exactly once, and held by the lock until then.
    void expectEveryOpeningJudgedOnce()
    {
        // the machine stops opening; the last opening is judged and closes
        const auto openings = sim_.openings();
        if (!openings.empty() && !openings.back().closedAgain)
            mouldOn(1, 60000);
        sim_.setMachine(0, 0);
        const auto all = sim_.openings();
        int closed = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            closed += all[i].closedAgain;
            EXPECT_TRUE(all[i].lockSeen) << "opening " << i + 1 << " closed without the clamp lock ever on";
        }
        // the log of every run, its lines written
        testsupport::settle(500);
        const QByteArray log = folder_.programLog();
        EXPECT_EQ(countIn(log, "mould opening taken ("), closed)
            << "openings taken into a cycle over all runs, against the machine's openings; judged anew: "
            << countIn(log, "mould opening judged again (");
    }

    // Every release the board was sent followed a judged OK of the opening the
    // mould stood on: taken (or judged anew) after it opened, its OK after that,
    // before the release (the two clocks compared within kClockSlackMs).
    void expectEveryReleaseAfterAJudgedOk()
    {
        constexpr qint64 kClockSlackMs = 20;
        std::vector<qint64> takes, oks;
        for (const QByteArray& line : folder_.programLog().split('\n')) {
            const bool take = line.contains("mould opening taken (") || line.contains("mould opening judged again (");
            const bool ok = line.contains("judged OK: the clamp let go");
            if (!take && !ok)
                continue;
            const qint64 at = logLineMs(line);
            if (at >= 0)
                (take ? takes : oks).push_back(at);
        }
        std::sort(takes.begin(), takes.end());
        std::sort(oks.begin(), oks.end());
        const auto openings = sim_.openings();
        bool locked = true;   // the board's word before the first: nothing was released
        int releases = 0, unjudged = 0;
        qint64 lastReleaseAt = -1;   // an OK lets the clamp go once
        for (const IOBoardSim::Command& c : sim_.commands()) {
            if (c.command != 1)
                continue;
            const bool lockedNow = (c.value & 1) != 0;
            const bool release = locked && !lockedNow;
            locked = lockedNow;
            if (!release)
                continue;
            ++releases;
            const qint64 releasedAt = wallMs(c.at);
            // the opening the mould stood on: the last that opened before the release
            qint64 openedAt = -1;
            size_t opening = 0;
            for (size_t i = 0; i < openings.size(); ++i)
                if (openings[i].opened <= c.at) {
                    openedAt = wallMs(openings[i].opened);
                    opening = i + 1;
                }
            if (openedAt < 0) {
                ADD_FAILURE() << "a release at the board before the mould ever opened";
                continue;
            }
            // its OK: the last before the release, after a take of this opening
            const auto ok = std::upper_bound(oks.begin(), oks.end(), releasedAt + kClockSlackMs);
            const qint64 okAt = ok == oks.begin() ? -1 : *std::prev(ok);
            const auto take = std::upper_bound(takes.begin(), takes.end(), okAt);
            const qint64 takenAt = take == takes.begin() ? -1 : *std::prev(take);
            const bool judged = okAt >= 0 && okAt > lastReleaseAt - kClockSlackMs && takenAt >= openedAt - kClockSlackMs;
            unjudged += !judged;
            EXPECT_TRUE(judged) << "release " << releases << " (opening " << opening << ") without a judged OK of that opening: "
                << "opened " << openedAt << ", released " << releasedAt << ", the last OK before it " << okAt
                << ", the last take before that " << takenAt << ", the release before " << lastReleaseAt;
            lastReleaseAt = releasedAt;
        }
        EXPECT_GE(releases, closedOpenings()) << "every opening that closed was released";
        std::cout << releases << " releases, " << unjudged << " of them without a judged OK of their opening"
                  << std::endl;
    }

    // What the program's last run logged of the mould, the holds and the board.
    QString lastRunLog() const
    {
        const QByteArray log = folder_.programLog();
        const int start = log.lastIndexOf("the link starts on the port");
        QStringList lines;
        for (const QByteArray& line : log.mid(std::max(0, start)).split('\n'))
            if (line.contains("mould") || line.contains("clamp") || line.contains("IO board") || line.contains("asking")
                || line.contains("fault"))
                lines << QString::fromUtf8(line);
        return lines.join('\n').right(6000);
    }

    int taps = 0;

private:
    IOBoardSim sim_;
    TempProgramFolder folder_;
    ProgramRun monitor_;
    SteadyClock::time_point reachedBoard_{};   // this run's first word at the board
    SteadyClock::time_point answered_{};       // the operator's last tap on the notice
    const FullHdScreen at_;
    PanelOperator op_{at_, kVncPort, {}, "moulds-on"};

public:
    const FullHdScreen& at() const { return at_; }
};

class MouldsOn : public ProgramScreenTest
{
};

// Whether the question box stands on the screen.
bool questionShown(Plant& plant)
{
    return plant.op().boxShown(plant.at().chooseBox);
}

// Answers the questions the program asks in turn (the log names each as it
// comes: "asking: ..."): Yes to those `yes` names, No to the rest, until the
// program has ended; false when it does not end.
bool answerUntilEnded(Plant& plant, const std::function<bool(const QString&)>& yes)
{
    ProgramRun& m = plant.monitor();
    int answered = countIn(plant.folder().programLog(), "asking:");
    QRect lastButton;
    const auto end = SteadyClock::now() + std::chrono::seconds(60);
    while (m.running() && SteadyClock::now() < end) {
        QString question;
        testsupport::waitUntil(
            [&] {
                const QByteArray log = plant.folder().programLog();
                if (countIn(log, "asking:") <= answered)
                    return !m.running();
                int at = -1;
                for (int i = 0; i <= answered; ++i)
                    at = log.indexOf("asking:", at + 1);
                question = QString::fromUtf8(log.mid(at + 7, log.indexOf('\n', at) - at - 7)).trimmed();
                return true;
            },
            5000);
        if (!m.running())
            break;
        if (question.isEmpty()) {
            // no new question: the last tap was not taken while its question still stands
            if (lastButton.isValid() && questionShown(plant))
                plant.op().screen.tapAt(lastButton.center());
            continue;
        }
        ++answered;
        lastButton = yes(question) ? plant.at().chooseYes : plant.at().chooseNo;
        // the question on the screen, and standing the moment it takes, before the finger comes
        testsupport::waitUntil([&] { return questionShown(plant) || !m.running(); }, 10000);
        PanelOperator::letStand();
        plant.op().screen.tapAt(lastButton.center());
    }
    return m.ended(30000);
}

bool isOneOf(const QString& question, std::initializer_list<int> rows)
{
    for (int row : rows)
        for (int lan = 0; lan < kLanCols; ++lan)
            if (question == QString(gaLanStr[row][lan]).remove('\r').replace('\n', ' '))
                return true;
    return false;
}

// The System Param page, its settings page up (the button bar shown by a touch).
bool openSettings(Plant& plant)
{
    const FullHdScreen& at = plant.at();
    plant.op().screen.tapAt(at.cameraView);
    return plant.op().tapUntilShown(at.systemPara, at.settingsPage, "the settings")
        && plant.op().standStill(at.settingsPage);
}

} // namespace

TEST_F(MouldsOn, AfterEveryEndOfTheProgramTheMachineMouldsOnEachOpeningJudgedOnce)
{
    Plant plant;
    ASSERT_TRUE(plant.start());
    plant.startMachine();
    ASSERT_TRUE(plant.mouldOn(2, 60000));

    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> phase(0, 1500);
    struct End
    {
        std::string name;
        std::function<bool()> run;   // ends the program; false: it could not
        int downMs = 0;              // the program is started again so long after it ended
    };
    std::vector<End> ends;
    ends.push_back({"a language switch", [&plant] {
                        const FullHdScreen& at = plant.at();
                        const int lan = MainStores::storedLanguage(plant.folder().file("PARAM.db"));
                        if (!openSettings(plant))
                            return false;
                        // the language list opens over the page; its item of the next language
                        PanelOperator& op = plant.op();
                        const QImage before = op.screen.grab();
                        const QPoint combo = at.onSettings(settings::kLanguage);
                        op.screen.tapAt(combo);
                        // where the list can stand: the page's column of the box, clear of
                        // the page's caption and its buttons along the foot
                        const QRect column(combo.x() - 110, at.settingsPage.top() + 60, 220,
                                           at.settingsPage.height() - 220);
                        QRect list;
                        testsupport::waitUntil(
                            [&] {
                                const QImage now = op.screen.grab();
                                QRect changed;
                                for (int y = column.top(); y <= column.bottom(); y += 2)
                                    for (int x = column.left(); x <= column.right(); x += 2)
                                        if (qAbs(qGray(now.pixel(x, y)) - qGray(before.pixel(x, y))) > 60)
                                            changed |= QRect(x, y, 1, 1);
                                list = changed;
                                return changed.height() > 100;
                            },
                            20000);
                        if (list.height() <= 100)
                            return false;
                        const int to = (lan + 1) % kLanCols;
                        const int item = list.height() / kLanCols;
                        op.screen.tapAt(QPoint(list.center().x(), list.top() + item * to + item / 2));
                        // Yes to the switch, No to saving what the page holds
                        return answerUntilEnded(plant, [](const QString& q) { return isOneOf(q, {318}); })
                            && plant.monitor().exitCode() == DeviceGate::kSandboxRestartExit;
                    }});
    ends.push_back({"Shut Down through the gate", [&plant] {
                        if (!openSettings(plant))
                            return false;
                        plant.op().screen.tapAt(plant.at().onSettings(settings::kShutDown));
                        // Yes to the power-off, No to saving and to a restart instead
                        return answerUntilEnded(plant, [](const QString& q) { return isOneOf(q, {291}); })
                            && plant.monitor().exitCode() == DeviceGate::kSandboxRestartExit;
                    }});

    for (int i = 0; i < 9; ++i) {
        const int ms = phase(random);
        ends.push_back({"SIGTERM " + std::to_string(ms) + " ms after an edge", [&plant, ms] {
                            if (!plant.nextOpening(30000))
                                return false;
                            QThread::msleep(unsigned(ms));
                            return plant.monitor().terminate() == 0;
                        }});
    }
    const auto afterRelease = [&plant] {
        if (!plant.nextOpening(30000))
            return false;
        // the opening's lock, then its release (the clamp lock is output 0, on at 1)
        IOBoardSim& sim = plant.sim();
        if (!testsupport::waitUntil([&] { return (sim.outputWord() & 1) != 0; }, 30000)
            || !testsupport::waitUntil([&] { return (sim.outputWord() & 1) == 0; }, 30000))
            return false;
        return plant.monitor().terminate() == 0;
    };
    ends.push_back({"SIGTERM right after a release", afterRelease});
    // the next opening comes and its pulse goes while no program runs: the mould
    // stands open held by the board's last word, and nothing tells the next start
    ends.push_back({"SIGTERM right after a release, started again 3 s later", afterRelease, 3000});
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        std::cout << "ending the program: " << end.name << std::endl;
        ASSERT_TRUE(end.run()) << "the program did not end so; the screen: "
                               << plant.op().keepScreen(QString::fromStdString(end.name)).toStdString();
        ASSERT_FALSE(plant.monitor().running());
        QThread::msleep(unsigned(end.downMs));
        ASSERT_TRUE(plant.start());
        ASSERT_TRUE(plant.mouldOn(2, 60000));
    }
    plant.expectEveryOpeningJudgedOnce();
    plant.expectEveryReleaseAfterAJudgedOk();
    const QByteArray log = plant.folder().programLog();
    std::cout << plant.closedOpenings() << " openings over " << ends.size() + 1 << " runs: "
              << countIn(log, "mould opening judged again (") << " judged anew after an end, "
              << countIn(log, "fault mould-waits raised") << " times the operator was asked, " << plant.taps
              << " taps on the notice" << std::endl;
    plant.monitor().terminate();
}

TEST_F(MouldsOn, OnAPoorLineTheMachineNeverStandsUntoldAndNoOpeningIsLost)
{
    Plant plant;
    ASSERT_TRUE(plant.start());
    plant.startMachine();
    ASSERT_TRUE(plant.mouldOn(1, 60000));
    plant.sim().setPoorLine(true, 20, 80);
    const auto end = SteadyClock::now() + std::chrono::minutes(3);
    while (SteadyClock::now() < end)
        if (!plant.mouldOn(1, 60000))
            break;
    plant.sim().setPoorLine(false);
    plant.expectEveryOpeningJudgedOnce();
    plant.expectEveryReleaseAfterAJudgedOk();
    const QByteArray log = plant.folder().programLog();
    std::cout << "over 3 minutes: " << plant.closedOpenings() << " openings, "
              << countIn(log, "polls in a row unanswered") << " doubts, " << plant.taps << " taps on the notice"
              << std::endl;
    plant.monitor().terminate();
}
