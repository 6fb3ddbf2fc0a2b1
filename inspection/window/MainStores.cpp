#include "inspection/window/MainStores.h"

#include <QDebug>
#include <QDir>
#include <QSqlError>

#include "app/device/DeviceGate.h"
#include "app/stores/FactoryDefaults.h"
#include "app/Globals.h"
#include "settings/maintenance/ParaGroupStore.h"

namespace {
// A store that is not intact: the operator's message, the repair, and a restart
// only when the factory copy could be used (a fresh or failed store goes on).
void ensure(const StoreCheck::Store& store, const QString& message, const MainStores::WarnFn& warn)
{
    if (StoreCheck::intact(store.file, store.table))
        return;
    if (warn)
        warn(message);
    if (StoreCheck::repair(store) == StoreCheck::Repair::Restored)
        DeviceGate::run("reboot");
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

void MainStores::openParam(QSqlDatabase& db, const WarnFn& warn)
{
    // a parameter-group restore cut short in its swap is finished before the store is looked at
    settings::RecoverGroupRestore(QDir::currentPath());
    ensure(paramStore(), gaLanStr[160][1], warn);
    open(db, "dbIn", "PARAM.db");
}

void MainStores::openRecord(QSqlDatabase& db, const WarnFn& warn)
{
    ensure(recordStore(), gaLanStr[135][1], warn);
    open(db, "dbRecord", "RECORD.db");
}

void MainStores::openSerial(QSqlDatabase& db, const WarnFn& warn)
{
    ensure(serialStore(), gaLanStr[160][gLan], warn);
    open(db, "dbT", "SN.db");
}
