#include "inspection/window/MainStores.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/Clock.h"
#include "app/DeviceGate.h"
#include "app/Globals.h"

namespace {
void repair(const QString& copyCommand)
{
    DeviceGate::runLocal(copyCommand);
    DeviceGate::runLocal("sync");
    DeviceGate::run("reboot");
}

QString text(int row, int column)
{
    const QString t = gaLanStr[row][column];
    return t;
}

// A store that is not intact is put right before it is opened: a damaged one is
// kept aside first, then the store is restored as a missing one would be.
bool needsRepair(const QString& file, const QString& table)
{
    const MainStores::State state = MainStores::inspect(file, table);
    if (state == MainStores::State::Damaged) {
        const QString aside = MainStores::keepAside(file);
        qCritical().noquote() << file << "is damaged; kept as" << (aside.isEmpty() ? QString("(not moved)") : aside);
    } else if (state == MainStores::State::Missing) {
        qCritical().noquote() << file << "is missing";
    }
    return state != MainStores::State::Intact;
}
}  // namespace

MainStores::State MainStores::inspect(const QString& file, const QString& table)
{
    if (!QFile::exists(file))
        return State::Missing;
    static QAtomicInt serial;
    const QString conn = QString("mainstores_probe%1").arg(serial.fetchAndAddRelaxed(1));
    bool intact = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            // quick_check reads every page of the file: one row "ok", or the problems found.
            intact = q.exec("PRAGMA quick_check") && q.next() && q.value(0).toString() == "ok" && !q.next();
            if (intact) {
                q.prepare("select count(*) from sqlite_master where type='table' and name=?");
                q.addBindValue(table);
                intact = q.exec() && q.next() && q.value(0).toInt() == 1;
            }
            q = QSqlQuery();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return intact ? State::Intact : State::Damaged;
}

bool MainStores::usable(const QString& file, const QString& table)
{
    return inspect(file, table) == State::Intact;
}

QString MainStores::keepAside(const QString& file)
{
    const QString aside = file + ".damaged-" + Clock::now().toString("yyyyMMdd-hhmmss");
    if (!QFile::rename(file, aside)) {
        qCritical().noquote() << "cannot move" << file << "aside";
        return QString();
    }
    // A journal belongs to the damaged file: it goes with it.
    const QString journal = file + "-journal";
    if (QFile::exists(journal))
        QFile::rename(journal, aside + "-journal");
    return aside;
}

void MainStores::openParam(QSqlDatabase& db, const WarnFn& warn)
{
    // A PARAM.db that is missing, no database or damaged is restored from the factory copy.
    if (needsRepair("PARAM.db", "sysparam")) {
        if (warn)
            warn(text(160, 1));
        repair("cp -f ./paraGroup/default/PARAM.db ./");
    }
    db = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
    db.setDatabaseName("PARAM.db");
    db.open();
}

void MainStores::openRecord(QSqlDatabase& db, const WarnFn& warn)
{
    if (needsRepair("RECORD.db", "RECORD")) {
        if (warn)
            warn(text(135, 1));
        repair("cp -f RECORDNULL.db RECORD.db");
    }
    db = QSqlDatabase::addDatabase("QSQLITE", "dbRecord");
    db.setDatabaseName("RECORD.db");
    db.open();
}

void MainStores::openSerial(QSqlDatabase& db, const WarnFn& warn)
{
    // Opening a missing file would create an empty one: check before opening.
    if (needsRepair("SN.db", "sysparam")) {
        if (warn)
            warn(text(160, gLan));
        repair("cp -f ./paraGroup/default/SN.db ./");
    }
    db = QSqlDatabase::addDatabase("QSQLITE", "dbT");
    db.setDatabaseName("SN.db");
    db.open();
}
