#include "inspection/window/MainStores.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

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
}  // namespace

bool MainStores::usable(const QString& file, const QString& table)
{
    if (!QFile::exists(file))
        return false;
    const QString conn = "mainstores_probe";
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("select count(*) from sqlite_master where type='table' and name=?");
            q.addBindValue(table);
            ok = q.exec() && q.next() && q.value(0).toInt() == 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

void MainStores::openParam(QSqlDatabase& db, const WarnFn& warn)
{
    // A PARAM.db that is missing or no longer a database is restored from the factory copy.
    if (!usable("PARAM.db", "sysparam")) {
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
    if (!usable("RECORD.db", "RECORD")) {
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
    if (!usable("SN.db", "sysparam")) {
        if (warn)
            warn(text(160, gLan));
        repair("cp -f ./paraGroup/default/SN.db ./");
    }
    db = QSqlDatabase::addDatabase("QSQLITE", "dbT");
    db.setDatabaseName("SN.db");
    db.open();
}
