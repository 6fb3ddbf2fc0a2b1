#include "app/stores/FactoryDefaults.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/params/WizardParaStore.h"

namespace FactoryDefaults {

void fillParameters(WizardPara& w, int* language)
{
    w = WizardPara();
    for (int i = 0; i < 8; ++i) {
        w.exposeTime[i] = 30;
        w.adjustPlus[i] = 32;
        w.contrast[i] = 50;
        w.gamma[i] = 70;
        w.sharp[i] = 0;
        w.tempRange[i] = 1;
        w.trigInDelay[i] = 5;
        w.ioDetectOut[i] = -1;
        w.tempStatMax[i] = 1000;   // 100.0 degrees, the temperature table's top
    }
    w.isProdDetect = 1;
    w.isSameParam = 0;
    w.motionCorrect = -1;
    w.tempNum = 10;
    w.picNumNG = 100;
    w.picNumOK = 20;
    w.screenOffTime = 600;
    w.speed = 12;
    w.autoLogoutTime = 300;
    w.iTime = 60;
    w.filterSize = 3;
    w.minArea = 100;
    w.minSpot = 3;
    w.offset = 8000;
    w.funcEnable[0] = 1;
    w.funcEnable[1] = 1;
    w.funcEnable[2] = 1;
    w.funcEnable[3] = 1;
    w.isBlackArea = 1;
    w.isWhiteArea = 1;
    w.isSimilarity = 1;
    w.isWhiteNumber = 1;
    w.isUseStatistics = 1;
    w.isShowROI = 1;
    w.clampPulse = 5;
    w.ejectorPulse = 5;
    w.angle = 10;
    w.ioDetectNum = 2;
    if (language)
        *language = 1;
}

bool createParamDb(const QString& connection)
{
    WizardPara w;
    const int saved = gLan;
    fillParameters(w, &gLan);
    const bool ok = WizardParaStore::createParamDatabase(connection, w);
    gLan = saved;
    return ok;
}

bool createSerialDb(const QString& connection) { return WizardParaStore::createSerialDatabase(connection); }

bool createRecordDb(const QString& connection)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    return q.exec("create table if not exists RECORD (recordtime text, recordpassword text, remarks text)");
}

QJsonObject companionConfig()
{
    QJsonObject o;
    o["device_worknetfunc"] = false;
    o["device_workvideo"] = false;
    o["devicename"] = "";
    o["serveraddr"] = "";
    o["serverport"] = "10432";
    o["version"] = "17.5.0.0";
    o["camcount"] = 0;
    return o;
}

bool writeDatabase(const QString& path, const std::function<bool(const QString& connection)>& fill)
{
    const QString part = path + ".part";
    QFile::remove(part);
    const QString conn = "factory_" + path;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(part);
        ok = db.open() && fill(conn);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    if (ok) {
        QFile::remove(path);
        ok = QFile::rename(part, path);
    }
    if (!ok)
        QFile::remove(part);
    return ok;
}

}  // namespace FactoryDefaults
