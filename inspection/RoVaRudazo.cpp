/*
 * Brings up the main window's shared state: it publishes itself in gpWin, takes the screen size,
 * builds the grey table and wires the timers. A full start then opens the stores and loads the
 * parameters, which are copied into globals for other code to read. The destructor withdraws gpWin
 * and frees the queries.
 */
#include "inspection/RoVaRudazo.h"

// Minimal main window until the start-up sequence lands: it sets gpWin, the screen
// size and the shared grey colour table, and keeps the state members others read.

#include <QGuiApplication>

#include "app/WizardPara.h"
#include "inspection/MainStores.h"
#include <QScreen>

RoVaRudazo::RoVaRudazo(QWidget* parent, StartUp mode) : QWidget(parent)
{
    gpWin = this;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        gShowW = s->geometry().width();
        gShowH = s->geometry().height();
    }
    grayColorTable = new QVector<QRgb>(256);
    for (int i = 0; i < 256; ++i)
        (*grayColorTable)[i] = qRgba(i, i, i, 255);
    runTimer = new QTimer(this);
    runTimer->setSingleShot(true);
    logoutTimer = new QTimer(this);
    lcdTimer = new QTimer(this);
    connect(runTimer, SIGNAL(timeout()), this, SLOT(Run()));
    connect(logoutTimer, SIGNAL(timeout()), this, SLOT(TimerLogout()));
    connect(lcdTimer, SIGNAL(timeout()), this, SLOT(TimerLCD()));
    // A bare window stops here, with its query pointers still null.
    if (mode == StartUp::Bare)
        return;
    // Each query is bound to its connection when constructed, so the store is opened first.
    MainStores::openParam(dbParam, nullptr);
    queryParam = new QSqlQuery(dbParam);
    MainStores::openRecord(dbRecord, nullptr);
    MainStores::openSerial(dbSN, nullptr);
    querySN = new QSqlQuery(dbSN);
    gpWPara = new WizardPara();
    gpWPara->LoadDatafromFile();
    gpWParaBak = new WizardPara();
    gisUseStatistics = gpWPara->isUseStatistics;
    gTempNum = gpWPara->tempNum;
    gPicNumNG = gpWPara->picNumNG;
    gPicNumOK = gpWPara->picNumOK;
    gisCOM = gpWPara->comPort;
    gisGrayHue = gpWPara->isGrayHue;
    gisColor = gpWPara->isColor;
    // Only the value 1 starts at step 0; any other value starts at step 1.
    currentStep = gpWPara->isProdDetect != 1 ? 1 : 0;
}

RoVaRudazo::~RoVaRudazo()
{
    // If another window has since taken over gpWin, its pointer is left alone.
    if (gpWin == this)
        gpWin = nullptr;
    delete queryParam;
    delete querySN;
}

void RoVaRudazo::InsertRecord(const QString&) {}
void RoVaRudazo::FLushAll() {}
int RoVaRudazo::CheckPassword() { return 2; }
bool RoVaRudazo::CheckRoot() { return loginLevel == 2; }
void RoVaRudazo::LostCamera() {}
bool RoVaRudazo::CameraCheck() { return true; }
void RoVaRudazo::CameraRestart() {}
void RoVaRudazo::CameraSetSpeed() {}
void RoVaRudazo::Run() {}
void RoVaRudazo::ChangeCammer() {}
void RoVaRudazo::TimerLogout()
{
    // The timer repeats, so it is stopped to log out once per start.
    logoutTimer->stop();
    loginLevel = 0;
}
void RoVaRudazo::TimerLCD() { lcdTimer->stop(); }
