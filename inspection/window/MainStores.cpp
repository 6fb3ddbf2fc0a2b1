#include "inspection/window/MainStores.h"

#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/device/DeviceGate.h"
#include "app/params/KeptLevels.h"
#include "app/params/WizardPara.h"
#include "app/params/WizardParaStore.h"
#include "app/realtime/RtOutbox.h"
#include "app/stores/FactoryDefaults.h"
#include "app/Globals.h"
#include "inspection/window/TeachingLoss.h"
#include "settings/maintenance/ParaGroupStore.h"

namespace {
// The operator's message of each store's repair.
constexpr int kParamErrorRow = 160;    // the system parameter file
constexpr int kRecordErrorRow = 721;   // the operation record file
constexpr int kSerialErrorRow = 720;   // the camera serial-number file

// A store that is not intact: the operator's message (in the panel's language),
// the repair (`beforeSwap` right before the new store is made and takes the old
// one's place), `repaired` on the store that came of it, and a restart only when
// the factory copy could be used and `restartOk` allows it (a fresh or failed
// store goes on). True when the store was built fresh.
bool ensure(const StoreCheck::Store& store, int messageRow, const MainStores::WarnFn& warn,
            const std::function<void()>& repaired = {}, const StoreCheck::BeforeSwap& beforeSwap = {},
            const std::function<bool()>& restartOk = {})
{
    if (StoreCheck::intact(store.file, store.table))
        return false;
    MainStores::takePanelLanguage();
    if (warn)
        warn(gaLanStr[messageRow][gLan]);
    const StoreCheck::Repair result = StoreCheck::repair(store, beforeSwap);
    if (result != StoreCheck::Repair::Failed && repaired)
        repaired();
    if (result == StoreCheck::Repair::Restored && (!restartOk || restartOk()))
        DeviceGate::run("reboot");
    return result == StoreCheck::Repair::Rebuilt;
}

void open(QSqlDatabase& db, const char* connection, const QString& file)
{
    db = QSqlDatabase::addDatabase("QSQLITE", connection);
    db.setDatabaseName(file);
    if (!db.open())
        qCritical().noquote() << file << "does not open:" << db.lastError().text();
}
}  // namespace

StoreCheck::Store MainStores::paramStore()
{
    return {"PARAM.db", "sysparam", "./paraGroup/default/PARAM.db",
            [](const QString& path) { return FactoryDefaults::writeDatabase(path, FactoryDefaults::createParamDb); }};
}

StoreCheck::Store MainStores::recordStore()
{
    return {"RECORD.db", "RECORD", "RECORDNULL.db",
            [](const QString& path) { return FactoryDefaults::writeDatabase(path, FactoryDefaults::createRecordDb); }};
}

StoreCheck::Store MainStores::serialStore()
{
    return {"SN.db", "sysparam", "./paraGroup/default/SN.db",
            [](const QString& path) { return FactoryDefaults::writeDatabase(path, FactoryDefaults::createSerialDb); }};
}

bool MainStores::openParam(QSqlDatabase& db, const WarnFn& warn)
{
    // a parameter-group restore cut short in its swap is finished before the store is looked at
    settings::RecoverGroupRestore(QDir::currentPath());
    const StoreCheck::Store store = paramStore();
    // The repaired store runs the machine on the port, output levels and language
    // it ran on before, when they were kept beside it, not on the factory copy's;
    // its parameter group is the factory one (its caption goes).
    // A store built fresh, or the factory copy, holds no region: the lost teaching
    // is marked before the new store takes the old one's place, so no end of the
    // program in between leaves a store without regions and nothing that holds
    // the clamp (the cameras and steps it will serve are not known yet: all
    // cameras, the steps the new store's parameters run). A mark that cannot be
    // written holds the loss for this run, which then goes on without the restart.
    TeachingLoss::Marking loss = TeachingLoss::Marking::None;
    const bool fresh = ensure(
        store, kParamErrorRow, warn,
        [&store] {
            if (const std::optional<KeptLevels> kept = KeptLevels::recall(KeptLevels::besideOf(store.file)))
                KeptLevels::writeInto(store.file, *kept);
            WizardPara::SaveGroupIndex(0);
        },
        [&store, &loss](StoreCheck::Repair what) {
            loss = what == StoreCheck::Repair::Rebuilt
                       ? TeachingLoss::markIfUntaught(TeachingLoss::Cause::BuiltFresh, store.file, kMaxCamera, 0)
                       : TeachingLoss::markIfUntaught(TeachingLoss::Cause::FactoryCopy, store.source, kMaxCamera,
                                                      TeachingLoss::stepsIn(store.source));
        },
        [&loss] { return loss != TeachingLoss::Marking::Unwritten; });
    open(db, "dbIn", "PARAM.db");
    return fresh;
}

void MainStores::openRecord(QSqlDatabase& db, const WarnFn& warn)
{
    ensure(recordStore(), kRecordErrorRow, warn);
    open(db, "dbRecord", "RECORD.db");
}

void MainStores::openSerial(QSqlDatabase& db, const WarnFn& warn)
{
    ensure(serialStore(), kSerialErrorRow, warn);
    open(db, "dbT", "SN.db");
}

int MainStores::storedLanguage(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return -1;
    // The position of the language among the words of its row.
    WizardPara scratch;
    const int at = WizardParaStore::rowFields(scratch, "system2", false).indexOf(reinterpret_cast<int32_t*>(&gLan));
    static QAtomicInt serial;
    const QString conn = QString("storedlanguage%1").arg(serial.fetchAndAddRelaxed(1));
    int language = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (at >= 0 && db.open()) {
            QSqlQuery q(db);
            if (q.exec("select value from sysparam where name='system2'") && q.next()) {
                static const QRegularExpression blanks("\\s+");
                const QStringList words = q.value(0).toString().split(blanks, Qt::SkipEmptyParts);
                bool ok = false;
                const int value = at < words.size() ? words[at].toInt(&ok, 0) : -1;
                if (ok && value >= 0 && value < kLanCols)
                    language = value;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return language;
}

void MainStores::takePanelLanguage()
{
    const StoreCheck::Store param = paramStore();
    int language = storedLanguage(param.file);
    if (language < 0)
        if (const std::optional<KeptLevels> kept = KeptLevels::recall(KeptLevels::besideOf(param.file)))
            if (kept->language >= 0 && kept->language < kLanCols)
                language = kept->language;
    if (language < 0)
        language = storedLanguage(param.source);
    if (language >= 0)
        gLan = language;
    RtSay::setLanguage(gLan);
}
