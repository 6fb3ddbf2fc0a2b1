// The export to the USB disk on the running monitor while another program holds
// one of its stores (a backup, a shell): reached by taps as the operator does
// (System Param, the service login, Advanced Param, "Export DT", Yes), with a
// result counted and a record line written just as the export starts. Whatever
// holds the store, the export ends with its box, which names what the copy lacks;
// the program goes on (the board keeps the word it had) and once the store is
// free it holds every result counted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QQueue>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>

#include "app/Globals.h"
#include "app/stores/StoreWriter.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/Startup.h"
#include "inspection/window/screen/IndexButton.h"
#include "settings/WizardParaWidget.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/FrontBoxWatch.h"
#include "tests/inspection/window/fixtures/ServiceLoginTaps.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/inspection/window/fixtures/TwoCameraPanel.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenTap.h"
#include "tests/support/files/StoreHolder.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"

using namespace testsupport;

namespace {

QString row(int r) { return gaLanStr[r][gLan]; }

// The OK results of camera 1's first step the statistics file holds for the day.
int countedInFile()
{
    sqlite3* db = nullptr;
    int total = -1;
    if (sqlite3_open_v2(ResStatisticsParam::kLiveFile, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "select value1 from resstatistics where name = 'C0_D0'", -1, &q, nullptr) == SQLITE_OK
            && sqlite3_step(q) == SQLITE_ROW) {
            total = 0;
            for (int n : ResStatisticsParam::parseHours(QString::fromUtf8(
                     reinterpret_cast<const char*>(sqlite3_column_text(q, 0)))))
                total += n;
        }
        sqlite3_finalize(q);
    }
    sqlite3_close_v2(db);
    return total;
}

// Answers the boxes as the operator does, by taps on the window: the service
// login typed on its keypad, the export's question with Yes (running `atYes`
// first, as the operator's tap comes while the monitor works), every warning with
// Confirm. Notes the text of every warning met.
class Operator : public FrontBoxWatch
{
public:
    Operator(QWidget* window, FakeClock* clock) : FrontBoxWatch(clock), window_(window) {}
    std::function<void()> atYes;
    // Called with each warning as it stands, before it is confirmed.
    std::function<void(WarnBox*)> atWarning;
    QStringList warnings;
    QStringList unexpected;

protected:
    void answer(QPointer<ModalBox> box) override
    {
        if (!box)
            return;
        if (auto* login = qobject_cast<PasswordBox*>(box.data())) {
            serviceLoginByTaps(window_, login, clock());
        } else if (auto* ask = qobject_cast<ChooseBox*>(box.data())) {
            if (ask->text() != row(324)) {
                unexpected << ask->text();
                box->reject();
                return;
            }
            if (atYes)
                atYes();
            tap(window_, ask->yesButton());
        } else if (auto* warn = qobject_cast<WarnBox*>(box.data())) {
            warnings << warn->text();
            if (atWarning)
                atWarning(warn);
            tap(window_, warn->confirmButton);
        }
        if (box && box->isVisible()) {
            unexpected << QString("%1 not answered by its button").arg(box->metaObject()->className());
            box->reject();
        }
    }

private:
    QWidget* window_;
};

class ExportHeldStore : public TwoCameraPanel
{
protected:
    // The program starts again, in language lan.
    void restartIn(int lan)
    {
        w->hide();
        f.destroy();
        w = nullptr;
        loadSkinPictures();
        storeLanguage(lan);
        ASSERT_TRUE(start());
        ASSERT_EQ(gLan, lan);
    }
    // The operator opens Advanced Param (System Param, the service login) and
    // taps "Export DT"; op answers the boxes.
    void exportByTaps(Operator& op)
    {
        f.answer.standAside(true);   // the boxes are answered by taps
        if (!bar()->isVisible())
            tapAt(w, QPoint(400, 700));   // the button bar unfolds
        ASSERT_TRUE(bar()->isVisible());
        tap(w, bar()->systemParaButton);
        ASSERT_TRUE(settings()->isVisible());
        tap(w, settings()->button(settings::kToAdvanced));
        ASSERT_EQ(settings()->page(), int(settings::kPageAdvanced));
        tap(w, settings()->button(settings::kExportData));
        EXPECT_TRUE(op.unexpected.isEmpty()) << op.unexpected.join(" / ").toStdString();
    }
};

}  // namespace

TEST_F(ExportHeldStore, EndsWithItsBoxAndLosesNoResult)
{
    struct Case
    {
        const char* store;
        bool held;
        StoreHolder::Kind kind;
        // the lines after the box's first that name the store: not copied (in use)
        // or with its queued writes not in the copy
        bool leftOut;
        bool writesWaiting;
    };
    const Case cases[] = {
        {"ResStatistics.db", false, StoreHolder::Kind::Writer, false, false},
        {"ResStatistics.db", true, StoreHolder::Kind::Writer, false, true},
        {"ResStatistics.db", true, StoreHolder::Kind::Reader, false, true},
        {"ResStatistics.db", true, StoreHolder::Kind::Exclusive, true, false},
        {"RECORD.db", true, StoreHolder::Kind::Writer, false, true},
        {"RECORD.db", true, StoreHolder::Kind::Reader, false, true},
        {"RECORD.db", true, StoreHolder::Kind::Exclusive, true, false},
        {"PARAM.db", true, StoreHolder::Kind::Writer, false, false},
        {"PARAM.db", true, StoreHolder::Kind::Reader, false, false},
        {"PARAM.db", true, StoreHolder::Kind::Exclusive, true, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.store << " " << (c.held ? StoreHolder::name(c.kind) : "free"));
        if (!first)
            restart();
        first = false;
        if (HasFatalFailure())
            return;
        QTemporaryDir disk;
        qputenv("MOLDMONITOR_USB_DIR", disk.path().toUtf8());
        ASSERT_NE(gpResStatisticsParam, nullptr);
        ASSERT_TRUE(StoreWriter::shared().flush(kWaitMs));
        const int countedBefore = countedInFile();
        ASSERT_GE(countedBefore, 0);

        std::unique_ptr<StoreHolder> holder;
        if (c.held) {
            holder = std::make_unique<StoreHolder>(c.store, c.kind, 60000);
            ASSERT_TRUE(holder->waitHeld());
        }
        Operator op(w, &clock);
        // a mould counted and a line written just as the operator says Yes
        op.atYes = [this] {
            gpResStatisticsParam->Add(10, true, 0, 0);
            w->InsertRecord("a line as the export starts");
        };
        const int wordBefore = word();
        exportByTaps(op);
        if (HasFatalFailure())
            return;

        ASSERT_EQ(op.warnings.size(), 1) << "the export ended without its box";
        const QStringList lines = op.warnings.first().split('\n');
        if (!c.leftOut && !c.writesWaiting) {
            EXPECT_EQ(lines, QStringList{row(147)});
        } else {
            ASSERT_EQ(lines.size(), 2) << op.warnings.first().toStdString();
            EXPECT_EQ(lines[0], row(802));
            if (c.leftOut) {
                EXPECT_EQ(lines[1], row(800).arg(c.store));
            } else {
                EXPECT_EQ(lines[1], row(801).arg(c.store));
            }
        }
        EXPECT_EQ(word(), wordBefore) << "the board's word changed";
        EXPECT_TRUE(settings()->isVisible()) << "the page the operator works in went";
        const QStringList copies = QDir(disk.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(QFileInfo::exists(disk.path() + "/" + copies.first() + "/" + c.store), !c.leftOut);

        holder.reset();
        EXPECT_TRUE(waitUntil([&] { return countedInFile() == countedBefore + 1; }, kWaitMs))
            << "a counted result is lost: " << countedInFile() - countedBefore;
    }
    qunsetenv("MOLDMONITOR_USB_DIR");
}

// Every store held at once (the statistics and the parameters exclusively, the
// record by a writer, with a line queued for it): the box names each store the
// copy lacks, one line each, whole and readable over the settings page in every
// language (screenshots export-held-stores_<language>).
TEST_F(ExportHeldStore, TheBoxNamesEveryStoreTheCopyLacksInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        SCOPED_TRACE(ScreenCheck::lanName(lan).toStdString());
        restartIn(lan);
        if (HasFatalFailure())
            return;
        QTemporaryDir disk;
        qputenv("MOLDMONITOR_USB_DIR", disk.path().toUtf8());
        ASSERT_TRUE(StoreWriter::shared().flush(kWaitMs));
        StoreHolder statistics("ResStatistics.db", StoreHolder::Kind::Exclusive, 60000);
        StoreHolder parameters("PARAM.db", StoreHolder::Kind::Exclusive, 60000);
        StoreHolder record("RECORD.db", StoreHolder::Kind::Writer, 60000);
        ASSERT_TRUE(statistics.waitHeld() && parameters.waitHeld() && record.waitHeld());
        Operator op(w, &clock);
        op.atYes = [this] { w->InsertRecord("a line as the export starts"); };
        QStringList faults;
        op.atWarning = [&](WarnBox* box) {
            const QString name = "export-held-stores_" + ScreenCheck::lanName(lan);
            QApplication::processEvents();
            EXPECT_FALSE(ScreenCheck::save(w->grab().toImage(), name).isEmpty());
            EXPECT_TRUE(inside(widgetAt(w, centreOf(box->confirmButton)), box->confirmButton));
            faults = ScreenCheck::unreadable(box);
            // the message stands above the button, none of it under it
            const QString caption = box->confirmButton->text();
            for (const DrawnText& t : ScreenCheck::textsDrawn(box))
                if (t.text.trimmed() != caption && t.ink.bottom() > box->confirmButton->y())
                    faults << QString("\"%1\" runs under the button").arg(t.text.trimmed());
        };
        exportByTaps(op);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(op.warnings.size(), 1) << "the export ended without its box";
        EXPECT_EQ(op.warnings.first().split('\n'),
                  (QStringList{row(802), row(800).arg("PARAM.db"), row(800).arg("ResStatistics.db"),
                               row(801).arg("RECORD.db")}));
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
    }
    qunsetenv("MOLDMONITOR_USB_DIR");
}
