#pragma once
// The main window: the system's only top-level window and the holder of its
// process-wide state. The constructor carries out most of the start-up.

#include <QWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDir>
#include <QTimer>
#include <QVector>
#include <QRgb>

#include "app/Globals.h"

class Edit;

class RoVaRudazo : public QWidget
{
    Q_OBJECT
public:
    // Full: the whole start-up (stores, parameters, cameras, pages, timers).
    // Bare: members and gpWin only, for tests of code that reads the main window.
    enum class StartUp { Full, Bare };
    explicit RoVaRudazo(QWidget* parent = nullptr, StartUp mode = StartUp::Full);
    ~RoVaRudazo() override;

    // Pages: 0-7 camera views, 8 editor, 9 settings, 10 IO panel, 11 button bar,
    // 12 help, 13 camera numbering, 15 custom IO names, 17 hardware info, 18 download.
    QWidget* pages[19] = {};

    // view and zoom state
    int viewCamera = 0;
    double zoomScale = 1.0;
    double zoomOffsetX = 0;
    double zoomOffsetY = 0;
    int zoomButtons = 0;
    int probeX = 0, probeY = 0, probeValue = 0, pressX = 0, pressY = 0;

    // operating state
    int detectState = 1;   // 1 detecting, 2 re-sampling templates, 3 stopped
    int viewState = 0;     // 0 live, 1 result shown, 2 alarm standing, 3 review/editing
    int loginLevel = 0;    // 0 nobody, 1 operator, 2 service
    int currentStep = 0;
    int editStep = 0;
    int drawMode = 0;
    Edit* currentEdit = nullptr;
    bool screenOff = false;
    bool copyPending = false;
    bool handDrawing = false;
    bool anyCameraNG = false;
    int leftMould = 1;          // 1 left mould's steps 0/1 active, 0 right mould's 2/3
    bool saveAllAsTest = false; // "Save all as test images"
    QVector<QRgb>* grayColorTable = nullptr;
    int doorTriggerRun = 0;            // 1 while a safety-door re-detection runs
    int camStepState[8][8] = {};       // per camera and step: armed, alarm and clear states

    // stores and folders
    QSqlDatabase dbParam;
    QSqlQuery* queryParam = nullptr;
    QSqlDatabase dbRecord;
    QSqlDatabase dbSN;
    QSqlQuery* querySN = nullptr;
    QDir alarmDirs[8][8][2];
    QDir recordDir;
    QString recordDate;
    QDir statisticsDir;

    // timers
    QTimer* runTimer = nullptr;
    QTimer* logoutTimer = nullptr;
    QTimer* lcdTimer = nullptr;

    void InsertRecord(const QString& text);
    void FLushAll();
    int CheckPassword();
    bool CheckRoot();
    void LostCamera();
    bool CameraCheck();
    void CameraRestart();
    void CameraSetSpeed();

public slots:
    void Run();
    void ChangeCammer();
    void TimerLogout();
    void TimerLCD();
};
