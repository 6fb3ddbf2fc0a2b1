#include <gtest/gtest.h>

#include "tests/inspection/window/MainWindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QSqlQuery>
#include <QVariant>

#include "CameraCore/CameraDiscovery.h"
#include "CameraCore/CameraInterface.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "inspection/io/ControlPort.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/view/ViewPreparation.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/TemperatureChartData.h"
#include "tests/inspection/window/MainWindowFleetCamera.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/boxes/WarnBox.h"

QString textRow(int row, int column) { return gaLanStr[row][column]; }

MainWindowFixture::MainWindowFixture()
{
    LoadUiTextTable();
    gLan = 0;
    if (!pMutexIO)
        pMutexIO = new QMutex();
    if (!pMutexSaveFail)
        pMutexSaveFail = new QMutex();
    cameraList.clear();
    cameraTypeList.clear();
    // No real camera family: the fake kind stands for the cameras a test wants.
    FleetCamera::install(FleetCamera::Plan());
    for (int i = 0; i < kMaxCamera; ++i) {
        gAllNum[i] = 0;
        gFailNum[i] = 0;
    }
}

MainWindowFixture::~MainWindowFixture()
{
    destroy();
    FleetCamera::uninstall();
    cameraList.clear();
    cameraTypeList.clear();
}

QStringList MainWindowFixture::modalTexts() const
{
    QStringList texts;
    for (const ModalAnswerer::Asked& a : answer.asked())
        texts << a.text;
    return texts;
}

// The box is a child of the window, which a test never puts on screen: what
// counts is whether the box itself was shown.
bool MainWindowFixture::warningShown() { return gpWarnBox && !gpWarnBox->isHidden(); }

QString MainWindowFixture::warningText() { return gpWarnBox ? gpWarnBox->text() : QString(); }

bool MainWindowFixture::build()
{
    try {
        win_.reset(new RoVaRudazo(nullptr));
        // The steps the window prepares batch by batch once it runs are
        // prepared now: the tests look at the window after its start-up.
        ViewPreparation::FinishAll();
        return true;
    } catch (const SandboxRestart& r) {
        // The window's constructor did not finish: it freed what it had built,
        // the boxes it had not yet given to the window with it.
        restartCode = r.code;
        gpWin = nullptr;
        return false;
    }
}

bool MainWindowFixture::buildOnPanel()
{
    RoVaRudazo::overrideScreenSize(QSize(1920, 1080));
    const bool built = build();
    RoVaRudazo::overrideScreenSize(QSize());
    return built;
}

void MainWindowFixture::destroy()
{
    win_.reset();
    delete gpControlIO;
    gpControlIO = nullptr;
    // stores of the statistics belong to this folder
    delete gpResStatisticsParam;
    gpResStatisticsParam = nullptr;
    delete TemperatureChartData::instance;
    TemperatureChartData::instance = nullptr;
    gpWin = nullptr;
}

QStringList MainWindowFixture::recordRows(const QString& file)
{
    QStringList rows;
    const QString conn = "fixtureRecordRead";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("select recordtime, recordpassword, remarks from RECORD order by rowid");
            while (q.next())
                rows << QString("%1|%2|%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return rows;
}

void MainWindowFixture::damageOnePage(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
    const QByteArray header = f.read(100);
    ASSERT_EQ(header.left(15), QByteArray("SQLite format 3"));
    int pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    const qint64 offset = f.size() > pageSize ? pageSize : 100;
    ASSERT_TRUE(f.seek(offset));
    f.write(QByteArray(16, char(0xFF)));
}
