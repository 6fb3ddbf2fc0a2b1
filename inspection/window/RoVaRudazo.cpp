#include "inspection/window/RoVaRudazo.h"

#include <algorithm>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QJsonObject>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <cstring>

#include "CameraCore/CameraDiscovery.h"
#include "CameraCore/CameraInterface.h"
#include "CameraCore/SimulateCamera.h"
#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/device/DeviceGate.h"
#include "app/device/IOBoard.h"
#include "app/stores/StoreWriter.h"
#include "app/params/WizardPara.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/view/ViewPreparation.h"
#include "inspection/io/ControlPort.h"
#include "inspection/cycle/CycleCamera.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/screen/IOStatusWidget.h"
#include "inspection/window/screen/IndexButton.h"
#include "inspection/window/screen/ScreenLayout.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/cycle/SaveFialImageThread.h"
#include "inspection/cycle/StandingAlarmMarker.h"
#include "inspection/window/WindowCycleHost.h"
#include "inspection/window/WindowServices.h"
#include "inspection/window/screen/ZoomCover.h"
#include "inspection/window/screen/ZoomRules.h"
#include "inspection/window/editor/AutoRegion.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/window/MainStores.h"
#include "inspection/window/OperationRecord.h"
#include "app/params/KeptLevels.h"
#include "app/params/WizardParaStore.h"
#include "app/realtime/RtOutbox.h"
#include "app/stores/StoreCheck.h"
#include "settings/maintenance/ParaGroupStore.h"
#include "inspection/window/RecordWriter.h"
#include "inspection/io/IOThread.h"
#include "inspection/window/MouldNote.h"
#include "inspection/window/TeachingLoss.h"
#include "network/ORV_NETMN.h"
#include "settings/CustomIONameWidget.h"
#include "settings/HardwareConfigurationWidget.h"
#include "settings/HelpWidget.h"
#include "settings/WidgetChangeCamera.h"
#include "settings/WizardParaWidget.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/StatisticsPageLink.h"
#include "statistics/TemperatureChartData.h"
#include "statistics/views/StatisticsWidget.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/PasswordDialog.h"
#include "ui/boxes/WarnBox.h"

namespace {
// The live record file the window's connection names (the writer's name of the store).
QString recordFile(const QSqlDatabase& db)
{
    return db.isValid() ? db.databaseName() : QString(OperationRecord::kRecordFile);
}

QSize gScreenOverride;

constexpr int kClampLock = 0;   // output 0: the machine may not close the mould
constexpr int kLampRunning = 4;    // front-panel lamps
constexpr int kLampHeartbeat = 5;
constexpr int kZoomFoldMs = 30000; // the zoom set folds back after this long unused
constexpr int kSourceRecordedNG = 4;   // editor picture source: the recorded NG pictures

QString text(int row) { return gaLanStr[row][gLan]; }

// The shared warning box: modal; the window's own notice (start-up, a lost
// camera), shown without waiting beside the faults that stand, and its end.
void warnModal(const QString& message)
{
    qWarning() << message;
    if (!gpWarnBox)
        return;
    gpWarnBox->execText(message);
}

void warnShow(const QString& message)
{
    if (gpWarnBox)
        gpWarnBox->raiseNotice(QStringLiteral("window"), message);
}

void warnHide()
{
    if (gpWarnBox)
        gpWarnBox->endNotice(QStringLiteral("window"));
}

// The shared question box, modal: 1 for yes.
int askModal(const QString& question)
{
    if (!gpChooseBox)
        return 0;
    gpChooseBox->setText(question);
    return gpChooseBox->exec();
}

}  // namespace

void RoVaRudazo::overrideScreenSize(const QSize& size) { gScreenOverride = size; }

void RoVaRudazo::startEarlyLink()
{
    // a parameter-group restore cut short in its swap is finished before PARAM.db is looked at
    settings::RecoverGroupRestore(QDir::currentPath());
    const StoreCheck::Store param = MainStores::paramStore();
    const bool own = StoreCheck::intact(param.file, param.table);
    const QString source = own ? param.file : param.source;
    gpWPara = new WizardPara();
    if (!WizardParaStore::readRows(source, *gpWPara, {"system2", "system3", "system7"}))
        qWarning() << "IO board: neither PARAM.db nor its factory copy can be read; the link starts on the factory levels";
    // A PARAM.db that is not intact does not take the machine's levels with it:
    // those kept beside it stand. Where no sound copy is left, the factory copy's
    // are no guess to send a word on: this machine's levels are not known, here
    // and at the starts after the repair (whose PARAM.db holds the factory
    // copy's), until the operator saves them.
    const QString keptFile = KeptLevels::besideOf(param.file);
    KeptLevels::Recall why = KeptLevels::Recall::Taken;
    const std::optional<KeptLevels> kept = own ? std::nullopt : KeptLevels::recall(keptFile, &why);
    if (kept)
        kept->applyTo(*gpWPara, &gLan);
    RtSay::setLanguage(gLan);
    const bool lost = !own && !kept;
    if (lost)
        KeptLevels::markUnknown(keptFile);
    const bool unknown = lost || KeptLevels::unknown(keptFile);
    WizardParaStore::repairRanges(*gpWPara);
    gisCOM = gpWPara->comPort;
    if (unknown)
        qCritical().noquote() << "IO board: the output levels of this machine are not known"
                              << (lost ? (why == KeptLevels::Recall::Stale ? "(their copies differ)"
                                          : why == KeptLevels::Recall::Damaged ? "(their copies are damaged)"
                                                                               : "(no copy is kept)")
                                       : "(not saved since they were lost)")
                              << "; the board is sent no word until they are saved";
    else
        qInfo().noquote() << "IO board: the link starts on the port and output levels of" << (kept ? keptFile : source);
    // Every output off but the clamp lock, which stays on until a cycle is judged
    // OK; the link runs from here on, also while a box of the start-up waits.
    gpControlIO = startUpLink_ = new ControlPort(nullptr);
    if (unknown)
        gpControlIO->WithholdWords();
    gpControlIO->HoldClampForStartUp();
    gpControlIO->IOFlashOut();
    gpControlIO->StartLink();
}

CammerWidget* RoVaRudazo::cameraView(int i) const
{
    return i >= 0 && i < numCamera && i < kMaxCamera ? static_cast<CammerWidget*>(pages[i]) : nullptr;
}

RoVaRudazo::RoVaRudazo(QWidget* parent, StartUp mode) : QWidget(parent)
{
    // A restart asked for during start-up ends the program; in a sandbox whose end
    // throws instead (tests), what was built so far is freed on the way out.
    try {
        startUp(mode);
    } catch (...) {
        teardown();
        // the IO link this start-up opened stops with it (its thread holds the port)
        if (startUpLink_ && gpControlIO == startUpLink_) {
            delete gpControlIO;
            gpControlIO = nullptr;
        }
        throw;
    }
}

void RoVaRudazo::startUp(StartUp mode)
{
    // the window on the whole default screen
    gpWin = this;
    services_ = std::make_unique<WindowServices>(*this);
    recordDir = QDir("./RECORD");
    statisticsDir = QDir("./ResStatistics");
    if (mode == StartUp::Full)
        LCDOnOff(1);
    setWindowFlags(Qt::CustomizeWindowHint);
    QSize screen = gScreenOverride;
    if (screen.isEmpty())
        if (QScreen* s = QGuiApplication::primaryScreen())
            screen = s->geometry().size();
    if (!screen.isEmpty()) {
        gShowW = screen.width();
        gShowH = screen.height();
    }
    setFixedSize(gShowW, gShowH);

    grayColorTable = new QVector<QRgb>(256);
    for (int i = 0; i < 256; ++i)
        (*grayColorTable)[i] = qRgba(i, i, i, 255);
    createTimers();
    cycleHost = new WindowCycleHost(*this);
    cycle = new InspectionCycle(*this, *cycleHost);
    if (mode == StartUp::Bare)
        return;
    fullStartUp_ = true;

    // a pending update runs once, to its end, and is deleted before any store opens
    if (QFile::exists("update.sh")) {
        qInfo() << "running update.sh";
        DeviceGate::run("./update.sh");
        DeviceGate::runLocal("sync");
        DeviceGate::run("cd /root/bin-VEV");
        QFile::remove("update.sh");
    }

    // cycle words
    gpWPara = nullptr;
    gisTempAlarm = false;
    gUseCameraType = kDefaultCameraMask;

    // warning box
    gpWarnBox = new WarnBox(nullptr);

    // The IO board gets the clamp lock before any box of the stores can wait for
    // the operator: the link starts on the port and output levels of PARAM.db
    // when it is intact, else on those kept beside it, else on its factory copy's.
    startEarlyLink();

    // stores; a repair shows its message, restores the file and restarts the machine
    // A PARAM.db built fresh is marked before it is built (MainStores), so before a
    // repair box of the other stores can wait or restart the program: the next
    // start holds the clamp too.
    MainStores::openParam(dbParam, warnModal);
    queryParam = new QSqlQuery(dbParam);
    MainStores::openRecord(dbRecord, warnModal);
    MainStores::openSerial(dbSN, warnModal);
    querySN = new QSqlQuery(dbSN);

    // system parameters (into the record the link already reads)
    const int earlyPort = gisCOM;
    gpWPara->LoadDatafromFile();
    // the port, output levels and language kept beside PARAM.db as it holds them
    // (also for an installation that never saved them); levels not known are no
    // levels to keep: the operator is told until they are saved
    if (gpControlIO->WordsWithheld())
        FaultNotice::raise(KeptLevels::kUnknownFault, text(KeptLevels::kUnknownNoticeRow));
    else
        KeptLevels::keep(KeptLevels::of(*gpWPara, gLan), KeptLevels::besideOf(dbParam.databaseName()));
    gpWParaBak = new WizardPara();
    gisUseStatistics = gpWPara->isUseStatistics;
    currentStep = gpWPara->isProdDetect != 1 ? 1 : 0;
    gTempNum = gpWPara->tempNum;
    gPicNumNG = gpWPara->picNumNG;
    gPicNumOK = gpWPara->picNumOK;
    gisCOM = gpWPara->comPort;
    gisGrayHue = gpWPara->isGrayHue;
    gisColor = gpWPara->isColor;

    // IO board on the parameters as read: every output off but the clamp lock,
    // which stays on until a cycle is judged OK.
    if (gisCOM != earlyPort)
        ComInit();
    gpControlIO->IOResetAllOut();
    gpControlIO->HoldClampForStartUp();
    gpControlIO->IOFlashOut();

    if (gisUseStatistics)
        ResStatisticsParam::checkStore();
    TemperatureChartData::checkStore();

    // cameras, in the order of their serial-number slots
    cameraList.clear();
    CheckCameraID();

    // the initialising notice stays up while the rest is built
    warnShow(text(133));

    // question box and keypads; a destroyed keypad is re-created (the
    // replacement gets no such watch and keeps no parent). A keypad a touch edit
    // made before the window, owned by no widget, makes way for the window's own
    // (a keypad clears its global when it goes).
    gpChooseBox = new ChooseBox(nullptr, 750, 370);
    if (gpNumPad && !gpNumPad->parent())
        delete gpNumPad;
    if (gpNumCharPad && !gpNumCharPad->parent())
        delete gpNumCharPad;
    gpNumPad = new NumberInput(nullptr);
    gpNumCharPad = new NumCharInput(nullptr);
    connect(gpNumPad, &QObject::destroyed, this, [] { gpNumPad = new NumberInput(nullptr); });
    connect(gpNumCharPad, &QObject::destroyed, this, [] { gpNumCharPad = new NumCharInput(nullptr); });

    // camera views
    buildCameraViews();

    // a single camera fills the screen, several start in the overview
    viewCamera = numCamera == 1 ? 0 : numCamera;

    // pages, zoom buttons, password box
    buildPages();
    // confirmed notices that still stand: over the IO panel, above its lamps; the
    // views make room for them on the main screen (the editor keeps the whole screen)
    gpWarnBox->setStripBand(IOPanelLayout::noticeBand(gShowW, gShowH));
    connect(gpWarnBox, &WarnBox::stripChanged, this, &RoVaRudazo::layoutViews);
    pages[kPageEditor]->installEventFilter(this);

    // lay out the camera views
    ChangeCammer();

    // picture folders
    createFolders();

    // picture buffers of the saver, then the saver
    allocatePictureBuffers();
    gpSaveFialImageThread = new SaveFialImageThread(this);
    gpSaveFialImageThread->start(QThread::InheritPriority);

    // temperature check
    checkTempTimer->start(5000);

    // record archive and statistics folders
    QDir().mkpath(recordDir.path());
    QDir().mkpath(statisticsDir.path());

    // date of the live record, and a roll-over when the day changed while off
    recordDate = OperationRecord::readRecordDate(Clock::now().date());
    SlotCheckDate();

    // production statistics
    if (gisUseStatistics) {
        gpResStatisticsParam = new ResStatisticsParam();
        FollowStatisticsStore(gpResStatisticsParam);
        gpResStatisticsParam->checkDate();
    }

    // a PARAM.db built fresh judges nothing: the clamp stays held until regions are taught
    holdWhileNothingTaught();

    // the mould as the last end left it, and the note this run leaves at its end
    MouldNote::take(cycle->openingWatch(), InspectionCycle::MouldOpenInputs(*gpWPara), gDNum);
    ComAtLetGo([this] {
        const bool edgeHeld = gpControlIO && gpControlIO->pIOThread && gpControlIO->pIOThread->edgeHeld();
        if (!cycle)
            return;
        cycle->CatchUpOpening();
        MouldNote::leave(cycle->openingWatch(), edgeHeld);
    });

    // detection on
    StartDetect();
    applyStartupClampLock();

    // first inspection pass
    manualStep = gDNum;
    installEventFilter(this);
    warnHide();
    runTimer->start(5);

    // every change of the published outputs is followed by a pass
    connect(
        gpControlIO, &ControlPort::sigIOChange, this,
        [this] {
            runTimer->start(1);
            if (pages[10])
                pages[10]->update();
        },
        Qt::QueuedConnection);

    // daily check, ready record, heartbeat
    checkDateTimer->start(60000);
    // NGs that stood when the program ended: how their alarm ended (the clamp
    // stays locked from the start until a cycle is judged OK). The marker names
    // them until their lines are written, so its lines are not kept at an end:
    // the next start writes them again from it.
    const StandingAlarmMarker::Set ended = StandingAlarmMarker::take();
    for (int c : StandingAlarmMarker::cameras(ended))
        recordLine(text(StandingAlarmMarker::kEndedByRestartRow).arg(c + 1), false);
    if (ended != 0 && dbRecord.isValid())
        RecordWriter::after(recordFile(dbRecord), [] { StandingAlarmMarker::recorded(); });
    InsertRecord(text(150).arg(numCamera));
    fpsTimer->start(1000);

    // cycle clock, counters, camera speed
    cycle->StampStart();
    CountRead();
    CameraSetSpeed();

    // screen-off delay
    if (gpWPara->screenOffTime > 0)
        lcdTimer->start(gpWPara->screenOffTime * 1000);

    // shared boxes become children of the window
    gpWarnBox->setParent(this);
    gpChooseBox->setParent(this, gpChooseBox->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    gpPasswordBox->setParent(this);
    gpNumPad->setParent(this);
    gpNumCharPad->setParent(this);
}

RoVaRudazo::~RoVaRudazo() { teardown(); }

void RoVaRudazo::teardown()
{
    // Steps not prepared yet stay so: the views go.
    preparation_.reset();
    // the pages going tell the zoom buttons nothing more
    delete zoomCover_;
    zoomCover_ = nullptr;
    // The shared boxes die with the window: no keypad may be re-created for it,
    // and no global may keep pointing at a child. A bare window made none of them.
    // A box still without a parent was made by a start-up cut short (or is a
    // keypad re-created for this window): it goes with the window.
    auto release = [this](auto*& box) {
        if (!fullStartUp_)
            return;
        QObject* object = static_cast<QObject*>(box);
        if (!object)
            return;
        disconnect(object, &QObject::destroyed, this, nullptr);
        if (!object->parent()) {
            delete box;
            box = nullptr;
            return;
        }
        for (QObject* owner = object->parent(); owner; owner = owner->parent())
            if (owner == this) {
                box = nullptr;
                return;
            }
    };
    release(gpWarnBox);
    release(gpChooseBox);
    release(gpPasswordBox);
    release(gpNumPad);
    release(gpNumCharPad);

    // The program never ends the saver; a window that is destroyed (tests) stops
    // it while the saver can still reach the window, before its picture buffers go.
    if (fullStartUp_ && gpSaveFialImageThread) {
        gpSaveFialImageThread->requestInterruption();
        gpSaveFialImageThread->wait();
        delete gpSaveFialImageThread;
        gpSaveFialImageThread = nullptr;
    }
    if (gpWin == this)
        gpWin = nullptr;
    if (fullStartUp_)
        ComAtLetGo({});   // no note of a window that is gone
    services_.reset();
    if (fullStartUp_) {
        QMutexLocker lock(pMutexSaveFail);
        for (auto& camera : gpFailImage)
            for (auto& step : camera)
                for (unsigned char*& slot : step) {
                    delete[] slot;
                    slot = nullptr;
                }
    }

    delete queryParam;
    delete querySN;
    queryParam = querySN = nullptr;
    // Only the connections this window opened are closed and removed; a bare
    // window may have been lent someone else's.
    const QString names[3] = {dbRecord.connectionName(), dbParam.connectionName(), dbSN.connectionName()};
    if (fullStartUp_) {
        dbRecord.close();
        dbParam.close();
        dbSN.close();
    }
    dbRecord = dbParam = dbSN = QSqlDatabase();
    if (fullStartUp_)
        for (const QString& name : names)
            if (!name.isEmpty())
                QSqlDatabase::removeDatabase(name);
    delete grayColorTable;
    delete cycle;
    delete cycleHost;
    grayColorTable = nullptr;
    cycle = nullptr;
    cycleHost = nullptr;

    // The system parameters this window made go last: the IO thread and the
    // pages' hide handlers read them, so the thread stops and the pages are hidden
    // first; the pointers are cleared for whatever runs after the window.
    if (fullStartUp_) {
        if (gpControlIO)
            gpControlIO->StopIOThread();
        hide();
        delete gpWPara;
        delete gpWParaBak;
        gpWPara = gpWParaBak = nullptr;
    }
}

void RoVaRudazo::createTimers()
{
    auto make = [this](const char* slot, bool singleShot = false) {
        QTimer* t = new QTimer(this);
        t->setSingleShot(singleShot);
        if (slot)
            connect(t, SIGNAL(timeout()), this, slot);
        return t;
    };
    logoutTimer = make(SLOT(TimerLogout()));
    lcdTimer = make(SLOT(TimerLCD()));
    for (int i = 0; i < 8; ++i) {
        debounceTimer[i] = make(nullptr);
        connect(debounceTimer[i], &QTimer::timeout, this, [this, i] {
            debounceTimer[i]->stop();
            CheckInput(i);
        });
        inTrig[i] = false;
    }
    zoomTimer = make(SLOT(MTimerScale()));
    runTimer = make(SLOT(Run()), true);
    inCheckTimer = make(SLOT(InCheck()));
    drawHintTimer = make(SLOT(SlotDrawHint()));
    const char* const stepSlots[8] = {SLOT(TimerUp0()), SLOT(TimerUp1()), SLOT(TimerUp2()), SLOT(TimerUp3()),
                                      SLOT(TimerUp4()), SLOT(TimerUp5()), SLOT(TimerUp6()), SLOT(TimerUp7())};
    for (int i = 0; i < 8; ++i)
        stepTimer[i] = make(stepSlots[i]);
    showTimer = make(SLOT(TimerShow()));
    outNGTimer = make(SLOT(OutTimerOutNG()));
    notAllowCloseTimer = make(SLOT(OutTimerNotAllowClose()));
    reserveOutputTimer = make(SLOT(OutTimerReserveOutput()));
    notAllowThimbleTimer = make(SLOT(OutTimerNotAllowThimble()));
    checkTempTimer = make(SLOT(CheckTemp()));
    resetAlarmTimer = make(SLOT(SlotResetAlarm()));
    checkDateTimer = make(SLOT(SlotCheckDate()));
    fpsTimer = make(SLOT(SlotFPS()));
    delayOutputTimer = make(SLOT(SlotTimerDelayOutput3()));
}

void RoVaRudazo::buildCameraViews()
{
    // one view per found camera (at most 8); a camera that does not open
    // gives its index to the next one
    numCamera = 0;
    auto addViews = [this] {
        const int n = std::min<int>(cameraList.size(), kMaxCamera);
        for (int i = 0; i < n; ++i) {
            auto* view = new CammerWidget(this, numCamera, cameraList.at(i), CammerWidget::Preparation::Later);
            if (view->isOpen)
                pages[numCamera++] = view;
            else
                delete view;   // the next camera takes this index
        }
    };
    addViews();
    qInfo() << "orvbug: found camera count" << numCamera;

    // no camera: the simulated camera stands in
    if (numCamera == 0) {
        SimulateCamera* prototype = new SimulateCamera();
        cameraList = prototype->FindCameras();
        RegisterCameraPrototype(prototype);
        cameraTypeList.append(cameraTypeInfo{prototype->GetIID(), int(cameraList.size())});
        gisUseSimulateCamera = 1;
        addViews();
        qInfo() << "simulated cameras stand in, camera count" << numCamera;
    } else {
        gisUseSimulateCamera = 0;
    }

    // the steps of all views: templates read, trained and packed side by side
    std::vector<CammerWidget*> views;
    for (int i = 0; i < numCamera; ++i)
        views.push_back(cameraView(i));
    // The first cycle's step now, the others batch by batch once the window runs.
    preparation_ = std::make_unique<ViewPreparation>(views, currentStep);
    preparationTimer_ = new QTimer(this);
    connect(preparationTimer_, &QTimer::timeout, this, [this] {
        if (preparation_)
            preparation_->Continue();
        if (!preparation_ || preparation_->Done()) {
            preparationTimer_->stop();
            preparation_.reset();
        }
    });
    preparationTimer_->start(0);

    // the number of cameras differs from the serial-number slots in use
    if (!gisUseSimulateCamera && gpWPara->snCount > 0 && cameraList.size() != gpWPara->snCount) {
        if (askModal(text(360)) == 1) {
            SaveSN(1);
            FLushAll();
            DeviceGate::run("reboot");
        }
    }
}

void RoVaRudazo::buildPages()
{
    pages[10] = new IOStatusWidget(this);
    pages[11] = new IndexButton(this);
    pages[8] = new DrawROIWidget(this);
    // the panels that stand over the IO panel's right end when they come
    for (int over : {kPageButtonBar, kPageEditor})
        static_cast<IOStatusWidget*>(pages[kPageIOPanel])->watchOver(pages[over]);
    pages[9] = new WizardParaWidget(this);
    pages[12] = new HelpWidget(this);
    pages[13] = new WidgetChangeCamera(this);
    pages[15] = new CustomIONameWidget(this);

    buildZoomButtons();

    static_cast<CustomIONameWidget*>(pages[15])->init();
    pages[15]->hide();

    pages[17] = new HardwareConfigurationWidget(this);
    pages[17]->hide();
    gpPasswordBox = new PasswordBox(nullptr);
    for (int i : {12, 9, 8, 13})
        pages[i]->hide();
}

void RoVaRudazo::buildZoomButtons()
{
    zoomOffsetX = zoomOffsetY = 0;
    zoomScale = 1.0;
    probeX = probeY = 0;
    zoomCover_ = new ZoomCover(this);
    // the pages that stand over the views put the zoom buttons away, and the strip
    // of confirmed notices, which would peek out beside them or cover their buttons
    connect(zoomCover_, &ZoomCover::changed, this, [this] {
        MShowHide(zoomButtons);
        placeStrip();
    });
    struct Def
    {
        ColorButton** member;
        int pixmap;   // index into gpPixmapMove
        int y;
        const char* slot;
        bool repeat;
    };
    const Def defs[7] = {
        {&enlargeButton, 5, 300, SLOT(MEnlargeScale()), true},
        {&originButton, 0, 375, SLOT(MRecovery()), false},
        {&reduceButton, 6, 450, SLOT(MReductionScale()), true},
        {&moveUpButton, 1, 525, SLOT(SlotMoveT()), true},
        {&moveDownButton, 2, 600, SLOT(SlotMoveB()), true},
        {&moveLeftButton, 3, 675, SLOT(SlotMoveL()), true},
        {&moveRightButton, 4, 750, SLOT(SlotMoveR()), true},
    };
    for (const Def& d : defs) {
        const QPixmap picture = gpPixmapMove[d.pixmap] ? *gpPixmapMove[d.pixmap] : QPixmap();
        ColorButton* b = new ColorButton(picture, this);
        b->setGeometry(5, d.y, 70, 70);
        if (d.repeat)
            b->SetRepeat();
        connect(b, SIGNAL(clicked()), this, d.slot);
        b->hide();
        *d.member = b;
    }
}

void RoVaRudazo::createFolders()
{
    // NG and OK picture folders, template folders and raw-picture folders of
    // every camera in use and all eight steps (camera and step counted from 1)
    for (int c = 1; c <= numCamera; ++c) {
        for (int s = 1; s <= kMaxStep; ++s) {
            camStepState[c - 1][s - 1] = 0;
            alarmDirs[c - 1][s - 1][0] = QDir(QString("%1//camera%2//detect%3//NG").arg("./alarmimage").arg(c).arg(s));
            alarmDirs[c - 1][s - 1][1] = QDir(QString("%1//camera%2//detect%3//OK").arg("./alarmimage").arg(c).arg(s));
            for (const QDir& d : alarmDirs[c - 1][s - 1])
                if (!d.exists())
                    QDir().mkpath(d.path());
            const QString templates = QString("./cammer%1%2").arg(c).arg(s);
            if (!QDir(templates).exists())
                QDir().mkpath(templates);
            const QString raw = QString("%1//cammer%2%3").arg("./originalimage").arg(c).arg(s);
            if (!QDir(raw).exists())
                QDir().mkpath(raw);
        }
    }
    for (int k = 0; k < kMaxStep; ++k) {
        stepRemain[k] = 0;
        reDetectLeft[k] = 0;
    }
}

void RoVaRudazo::allocatePictureBuffers()
{
    // one ARGB picture per camera, step and slot (0 NG, 1 OK), allocated before
    // the saver thread starts
    QMutexLocker lock(pMutexSaveFail);
    for (int i = 0; i < numCamera; ++i) {
        camFrameCount[i] = 0;
        const size_t bytes = 4 * size_t(cameraView(i)->pixelCount);
        for (int s = 0; s < kMaxStep; ++s)
            for (int k = 0; k < kFailSlots; ++k) {
                delete[] gpFailImage[i][s][k];
                gpFailImage[i][s][k] = new unsigned char[bytes];
                gisSaveFail[i][s][k] = 0;
            }
    }
}

int RoVaRudazo::cycleStepMask() const
{
    int mask = 0;
    for (int k = 0; k < gDNum && k < kCycleSteps; ++k)
        if (InspectionCycle::StepEnabled(k))
            mask |= 1 << k;
    return mask;
}

void RoVaRudazo::holdWhileNothingTaught()
{
    const std::optional<TeachingLoss::Marker> marker = TeachingLoss::marker();
    if (!marker)
        return;
    untaught_ = TeachingLoss::untaught(dbParam, numCamera, cycleStepMask());
    if (untaught_ == 0) {
        // regions there for every camera and step in use (a parameter group restored
        // meanwhile): no loss, unless both copies of the store were damaged
        if (marker->recordPending && marker->cause == TeachingLoss::Cause::BuiltFresh)
            InsertRecord(TeachingLoss::recordText(*marker, gLan));
        qInfo() << "PARAM.db holds regions for every camera and step in use: the marker of a lost teaching goes";
        TeachingLoss::unmark();
        return;
    }
    if (marker->recordPending) {
        // the loss's line, once: the marker says so once it is in the record
        QString line = TeachingLoss::recordText(*marker, gLan);
        if (marker->inMemory)
            line += ' ' + text(TeachingLoss::kUnmarkedRow);
        recordLine(line, false);
        if (dbRecord.isValid())
            RecordWriter::after(recordFile(dbRecord), [] { TeachingLoss::recorded(); });
    }
    qCritical() << "PARAM.db holds no region for some camera and step: the clamp stays locked until they are taught, "
                   "turned off, or detection is stopped";
    teachingLost_ = true;
    gpControlIO->HoldClampUntilTaught();
    gpControlIO->IOFlashOut();
    FaultNotice::raise(TeachingLoss::kFaultKey, untaughtNotice());
}

QString RoVaRudazo::untaughtNotice() const
{
    const std::optional<TeachingLoss::Marker> marker = TeachingLoss::marker();
    const TeachingLoss::Marker m = marker.value_or(TeachingLoss::Marker{});
    QString notice = TeachingLoss::notice(untaught_, gLan, gpWPara ? gpWPara->detectMode : 0, TeachingLoss::noticeRow(m));
    if (m.inMemory)
        notice += '\n' + text(TeachingLoss::kUnmarkedRow);
    return notice;
}

void RoVaRudazo::endTeachingLoss(bool judge)
{
    teachingLost_ = false;
    untaught_ = 0;
    TeachingLoss::unmark();
    if (gpControlIO) {
        gpControlIO->ReleaseUntaughtHold();
        // the mould may stand open on an opening the hold kept: the clamp goes
        // once a cycle is judged OK (the opening it stands on, judged anew)
        if (judge && detectState == 1) {
            gpControlIO->HoldUntilJudged();
            gpControlIO->IOFlashOut();
        }
    }
    FaultNotice::clear(TeachingLoss::kFaultKey);
}

void RoVaRudazo::LevelsSaved()
{
    if (!gpControlIO || !gpControlIO->WordsWithheld())
        return;
    KeptLevels::unmarkUnknown(KeptLevels::besideOf(dbParam.databaseName()));
    FaultNotice::clear(KeptLevels::kUnknownFault);
    qInfo() << "IO board: the output levels are saved; the board gets its words again, the clamp locked";
    gpControlIO->LevelsKnown();
}

void RoVaRudazo::RegionsSaved()
{
    if (!teachingLost_)
        return;
    const TeachingLoss::Set untaught = TeachingLoss::untaught(dbParam, numCamera, cycleStepMask());
    if (untaught == 0) {
        qInfo() << "regions taught: the clamp is no longer held for the lost teaching";
        endTeachingLoss(true);
        return;
    }
    if (untaught != untaught_) {
        untaught_ = untaught;
        FaultNotice::retell(TeachingLoss::kFaultKey, untaughtNotice());
    }
}

bool RoVaRudazo::Untaught(int camera, int step) const
{
    return teachingLost_ && camera >= 0 && camera < kMaxCamera && step >= 0 && step < kMaxStep
        && (untaught_ & TeachingLoss::bit(camera, step));
}

void RoVaRudazo::applyStartupClampLock()
{
    // "Cut the clamping at fixed time after mold ok" with a clamp pulse: the lock stays on
    if (gpWPara->isCutClampMoldOK && gpWPara->clampPulse > 0) {
        gpControlIO->IOSetOut(kClampLock, 1);
        gpControlIO->IOFlashOut();
    }
}

// ---------------------------------------------------------------- operation record

void RoVaRudazo::InsertRecord(const QString& remarks) { recordLine(remarks, true); }

void RoVaRudazo::recordLine(const QString& remarks, bool keptAtEnd)
{
    // The line is written off the GUI thread (RecordWriter): a held or broken
    // record never stops inspection, and its lines wait until it can be written.
    // Without a record connection (a bare window) the line goes nowhere.
    if (!dbRecord.isValid())
        return;
    const QString time = OperationRecord::timeText(Clock::now());
    const QString level = OperationRecord::levelText(loginLevel);
    QJsonObject line;
    line["recordtime"] = time;
    line["recordpassword"] = level;
    line["remarks"] = remarks;
    ORV_NETMN::instance()->sndRecordOperate(line);
    if (keptAtEnd)
        RecordWriter::append(recordFile(dbRecord), time, level, remarks);
    else
        RecordWriter::appendUnkept(recordFile(dbRecord), time, level, remarks);
}

void RoVaRudazo::ClearRecord()
{
    if (dbRecord.isValid())
        RecordWriter::clear(recordFile(dbRecord));
}

namespace {
// The serial-number, parameter and record connections.
constexpr const char* kStoreConnections[] = {"dbT", "dbIn", "dbRecord"};
}

void RoVaRudazo::FLushAll()
{
    // The queued store writes first, waited for at most StoreWriter::kFlushMs so
    // that a store held by someone else cannot hang the window: what is still
    // queued then is written when the store frees, or lost if a restart follows.
    if (!StoreWriter::shared().flush(StoreWriter::kFlushMs))
        qWarning() << StoreWriter::shared().pending() << "store writes still queued as the stores close";
    for (const char* name : kStoreConnections)
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).close();
    QThread::msleep(500);
}

void RoVaRudazo::ReopenStores()
{
    for (const char* name : kStoreConnections)
        if (QSqlDatabase::contains(name) && !QSqlDatabase::database(name, true).isOpen())
            qWarning() << "store connection" << name << "does not open again";
}

void RoVaRudazo::SlotCheckDate()
{
    const QString today = OperationRecord::dateText(Clock::now().date());
    if (today == recordDate)
        return;
    qInfo() << "operation record: day" << recordDate << "archived, now" << today;
    // The window's connection lets go of the file; the store writer moves it after
    // the lines queued before, and writes the new date after that.
    dbRecord.close();
    RecordWriter::archive(recordFile(dbRecord), recordDate, recordDir, today);
    if (!TemperatureChartData::instance)
        TemperatureChartData::instance = new TemperatureChartData();
    TemperatureChartData::instance->moveDataBase(recordDate);
    recordDate = today;
}

void RoVaRudazo::CountRead() { CycleCounters::read(); }

void RoVaRudazo::CountWrite() { CycleCounters::writeLater(); }

// ---------------------------------------------------------------- camera supervision

void RoVaRudazo::LostCamera()
{
    if (detectState != 3 && gpControlIO) {
        // held until a fresh picture of the camera is judged OK
        if (cycle)
            cycle->NoteLostCameras();
        gpControlIO->IOSetOut(kClampLock, 1);
        gpControlIO->IOFlashOut();
    }
    qWarning() << "camera lost";
    warnShow(text(39));
}

bool RoVaRudazo::CameraCheck()
{
    bool all = true;
    for (int i = 0; i < numCamera && i < kMaxCamera; ++i)
        all = all && cameraView(i) && cameraView(i)->isConnected;
    return all;
}

void RoVaRudazo::CameraRestart()
{
    for (int i = 0; i < numCamera && i < kMaxCamera; ++i) {
        CammerWidget* view = cameraView(i);
        if (view && !view->isConnected)
            view->isConnected = view->pCamera && view->pCamera->CameraRestart();
    }
    if (CameraCheck()) {
        warnHide();
        fpsTimer->start(1000);
    }
}

void RoVaRudazo::CameraSetSpeed()
{
    for (int i = 0; i < numCamera && i < kMaxCamera; ++i)
        if (CammerWidget* view = cameraView(i))
            view->SetSpeed();
}

// ---------------------------------------------------------------- views

void RoVaRudazo::ChangeCammer()
{
    zoomOffsetX = zoomOffsetY = 0;
    zoomScale = 1.0;
    layoutViews();
}

int RoVaRudazo::viewsHeight() const
{
    // the editor draws and edits regions in screen pixels on views of the whole screen
    const QWidget* editor = pages[kPageEditor];
    if (editor && editor->isVisible() && !editorLeaving_)
        return gShowH;
    const QRect strip = gpWarnBox ? gpWarnBox->stripPlace() : QRect();   // on screen
    const int top = mapFromGlobal(strip.topLeft()).y();
    if (strip.isEmpty() || top <= 0)
        return gShowH;
    return std::min(gShowH, top);
}

void RoVaRudazo::placeStrip()
{
    if (!gpWarnBox)
        return;
    // the editor's pictures and their legend stand on the whole screen, the alarm view's too
    const QWidget* editor = pages[kPageEditor];
    const bool editorShown = editor && editor->isVisible() && !editorLeaving_;
    gpWarnBox->setStripAway((zoomCover_ && zoomCover_->covered()) || editorShown);
}

void RoVaRudazo::showPageOverViews(QWidget* page)
{
    if (!page)
        return;
    if (zoomCover_)
        zoomCover_->watch(page);
    page->show();
    page->raise();
}

void RoVaRudazo::layoutViews()
{
    // the alarm view comes and goes with the editor and the views laid out anew
    placeStrip();
    if (numCamera <= 0)
        return;
    const int W = gShowW, H = viewsHeight();
    int cellW = W, cellH = H;
    if (numCamera == 1) {
        viewCamera = 0;
        pages[0]->setGeometry(0, 0, W, H);
        pages[0]->show();
        MShowHide(1);
    } else if (viewCamera != numCamera) {
        for (int i = 0; i < numCamera; ++i) {
            pages[i]->setGeometry(0, 0, W, H);
            pages[i]->setVisible(i == viewCamera);
        }
        MShowHide(1);
    } else {
        const int h = H / 2;
        int columns = 2;
        cellW = W / 2;
        cellH = h;
        if (numCamera == 2)
            cellH = H;
        else if (numCamera <= 4)
            columns = 2;
        else if (numCamera <= 6) {
            columns = 3;
            cellW = W / 3 + 1;
        } else {
            columns = 4;
            cellW = W / 4;
        }
        for (int i = 0; i < numCamera; ++i) {
            pages[i]->setGeometry((i % columns) * cellW, (i / columns) * h, cellW, cellH);
            pages[i]->show();
        }
        MShowHide(0);
    }
    // the views' pictures and regions scale to the views (regions are kept in pixels of the whole screen)
    for (int i = 0; i < numCamera; ++i) {
        CammerWidget* view = cameraView(i);
        if (!view)
            continue;
        view->winScaleX = float(cellW) / float(gShowW);
        view->winScaleY = float(cellH) / float(gShowH);
        if (view->imgWidth > 0 && view->imgHeight > 0) {
            view->showScaleX = float(cellW) / float(view->imgWidth);
            view->showScaleY = float(cellH) / float(view->imgHeight);
        }
    }
}

void RoVaRudazo::MShowHide(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    zoomButtons = mode;
    // the pages that cover them while they stand (the hardware page comes after the buttons)
    bool covered = false;
    if (zoomCover_) {
        for (int page : {kPageSettings, kPageHelp, kPageCameraNumbers, kPageIONames, kPageHardware})
            zoomCover_->watch(pages[page]);
        covered = zoomCover_->covered();
    }
    ColorButton* const others[6] = {originButton, reduceButton, moveUpButton, moveDownButton, moveLeftButton,
                                    moveRightButton};
    if (enlargeButton)
        enlargeButton->setVisible(mode >= 1 && !covered);
    for (ColorButton* b : others)
        if (b)
            b->setVisible(mode == 2 && !covered);
}

bool RoVaRudazo::eventFilter(QObject* watched, QEvent* event)
{
    // the editor takes views of the whole screen; the main screen's views leave the strip its room
    if (watched == pages[kPageEditor] && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        editorLeaving_ = event->type() == QEvent::Hide;
        layoutViews();
        editorLeaving_ = false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (gpNumPad && gpNumPad->isVisible() && watched != gpNumPad)
            gpNumPad->hide();
        if (gpNumCharPad && gpNumCharPad->isVisible() && watched != gpNumCharPad)
            gpNumCharPad->hide();
    }
    return QWidget::eventFilter(watched, event);
}

void RoVaRudazo::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
}

void RoVaRudazo::mouseReleaseEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- login and screen

void RoVaRudazo::TimerLogout()
{
    logoutTimer->stop();
    loginLevel = 0;
}

void RoVaRudazo::TimerLCD()
{
    lcdTimer->stop();
    LCDOnOff(0);
}


// ---------------------------------------------------------------- inspection cycle

void RoVaRudazo::CheckInput(int i)
{
    if (gpControlIO)
        cycle->CheckInput(i);
}

void RoVaRudazo::TimerCheckInput0() { debounceTimer[0]->stop(); CheckInput(0); }
void RoVaRudazo::TimerCheckInput1() { debounceTimer[1]->stop(); CheckInput(1); }
void RoVaRudazo::TimerCheckInput2() { debounceTimer[2]->stop(); CheckInput(2); }
void RoVaRudazo::TimerCheckInput3() { debounceTimer[3]->stop(); CheckInput(3); }
void RoVaRudazo::TimerCheckInput4() { debounceTimer[4]->stop(); CheckInput(4); }
void RoVaRudazo::TimerCheckInput5() { debounceTimer[5]->stop(); CheckInput(5); }
void RoVaRudazo::TimerCheckInput6() { debounceTimer[6]->stop(); CheckInput(6); }
void RoVaRudazo::TimerCheckInput7() { debounceTimer[7]->stop(); CheckInput(7); }

void RoVaRudazo::TimerUp0() { TimerUp(0); }
void RoVaRudazo::TimerUp1() { TimerUp(1); }
void RoVaRudazo::TimerUp2() { TimerUp(2); }
void RoVaRudazo::TimerUp3() { TimerUp(3); }
void RoVaRudazo::TimerUp4() { TimerUp(4); }
void RoVaRudazo::TimerUp5() { TimerUp(5); }
void RoVaRudazo::TimerUp6() { TimerUp(6); }
void RoVaRudazo::TimerUp7() { TimerUp(7); }

void RoVaRudazo::SlotManualTrig0() { SlotManualTrig(0); }
void RoVaRudazo::SlotManualTrig1() { SlotManualTrig(1); }

// The inspection pass, step firing, verdict, outputs, alarm and detection start
// and stop: the cycle's rules (InspectionCycle, StepVerdict) on this window's
// words. A window without the IO link (a bare one) has no cycle to run.
bool RoVaRudazo::cycleReady() const { return gpControlIO && gpWPara && cycle; }

void RoVaRudazo::Run() { if (cycleReady()) cycle->Run(); }
void RoVaRudazo::TimerUp(int value) { if (cycleReady()) cycle->TimerUp(value); }
void RoVaRudazo::CheckNG() { if (cycleReady()) cycle->verdict().CheckNG(); }
void RoVaRudazo::ResetRun() { if (cycleReady()) cycle->ResetRun(); }
void RoVaRudazo::StartDetect() { if (cycleReady()) cycle->StartDetect(); }
void RoVaRudazo::StopDetect() { if (cycleReady()) cycle->StopDetect(); }
void RoVaRudazo::SetStopDetect() { if (cycleReady()) cycle->SetStopDetect(); }
void RoVaRudazo::RunAlgorithm(int camera, int detect) { if (cycleReady()) cycle->verdict().RunAlgorithm(camera, detect); }
void RoVaRudazo::ReCheck() { if (cycleReady()) cycle->verdict().ReCheck(); }
void RoVaRudazo::InCheck() { if (cycleReady()) cycle->InCheck(); }
void RoVaRudazo::TimerShow() { if (cycleReady()) cycle->TimerShow(); }
void RoVaRudazo::CheckTemp() { if (cycleReady()) cycle->verdict().CheckTemp(); }
void RoVaRudazo::SlotResetAlarm() { if (cycleReady()) cycle->verdict().SlotResetAlarm(); }
void RoVaRudazo::OutTimerOutNG() { if (cycleReady()) cycle->verdict().OutTimerOutNG(); }
void RoVaRudazo::OutTimerNotAllowClose() { if (cycleReady()) cycle->verdict().OutTimerNotAllowClose(); }
void RoVaRudazo::OutTimerNotAllowThimble() { if (cycleReady()) cycle->verdict().OutTimerNotAllowThimble(); }
void RoVaRudazo::OutTimerReserveOutput() { if (cycleReady()) cycle->verdict().OutTimerReserveOutput(); }
void RoVaRudazo::SlotTimerDelayOutput3() { if (cycleReady()) cycle->verdict().SlotTimerDelayOutput3(); }
void RoVaRudazo::BackTrain() { if (cycleReady()) cycle->verdict().BackTrain(); }
void RoVaRudazo::SlotManualTrig(int step) { if (cycleReady()) cycle->ManualTrig(step); }

// ---------------------------------------------------------------- zoom and pan

void RoVaRudazo::applyZoom(const ZoomState& z)
{
    zoomScale = z.scale;
    zoomOffsetX = z.offsetX;
    zoomOffsetY = z.offsetY;
}

void RoVaRudazo::MScale(int delta)
{
    applyZoom(ZoomRules::zoom({zoomScale, zoomOffsetX, zoomOffsetY}, delta, pressX, pressY));
    update();
}

void RoVaRudazo::MHideAll()
{
    if (zoomButtons == 2)
        MShowHide(1);
}

void RoVaRudazo::MEnlargeScale()
{
    zoomTimer->start(kZoomFoldMs);
    // the first press only opens the button set
    if (zoomButtons == 1)
        MShowHide(2);
    else if (zoomButtons == 2)
        MScale(1);
}

void RoVaRudazo::MRecovery()
{
    zoomTimer->start(kZoomFoldMs);
    MScale(0);
}

void RoVaRudazo::MReductionScale()
{
    zoomTimer->start(kZoomFoldMs);
    MScale(-1);
}

void RoVaRudazo::SlotMove(int dx, int dy)
{
    if (zoomScale <= 1.0)
        return;
    applyZoom(ZoomRules::pan({zoomScale, zoomOffsetX, zoomOffsetY}, dx, dy));
    update();
}

void RoVaRudazo::SlotMoveT() { zoomTimer->start(kZoomFoldMs); SlotMove(0, -1); }
void RoVaRudazo::SlotMoveB() { zoomTimer->start(kZoomFoldMs); SlotMove(0, 1); }
void RoVaRudazo::SlotMoveL() { zoomTimer->start(kZoomFoldMs); SlotMove(-1, 0); }
void RoVaRudazo::SlotMoveR() { zoomTimer->start(kZoomFoldMs); SlotMove(1, 0); }

// 30 s after the last zoom or pan press the set folds back to the zoom-in
// button; the magnification stays.
void RoVaRudazo::MTimerScale()
{
    zoomTimer->stop();
    MHideAll();
}

// ---------------------------------------------------------------- views and pages

bool RoVaRudazo::pageVisible(int page) const { return pages[page] && pages[page]->isVisible(); }

bool RoVaRudazo::pageOpen() const
{
    return pageVisible(kPageSettings) || pageVisible(kPageEditor) || pageVisible(kPageCameraNumbers) ||
           pageVisible(kPageIONames);
}

DrawROIWidget* RoVaRudazo::editor() const
{
    // The editor reaches every step of every view.
    ViewPreparation::FinishAll();
    return static_cast<DrawROIWidget*>(pages[kPageEditor]);
}

IndexButton* RoVaRudazo::buttonBar() const { return static_cast<IndexButton*>(pages[kPageButtonBar]); }

void RoVaRudazo::hidePage(int page)
{
    if (pages[page])
        pages[page]->hide();
}

void RoVaRudazo::showPage(int page)
{
    if (!pages[page])
        return;
    // the settings and the other pages may retrain or reach any step
    ViewPreparation::FinishAll();
    pages[page]->show();
    pages[page]->raise();
}

// "Multi-screen": back to the overview.
void RoVaRudazo::SlotReturn()
{
    if (pageVisible(kPageSettings) || pageVisible(kPageEditor))
        return;
    if (numCamera == 1) {
        // the one view keeps its place; only the magnification goes
        viewCamera = 0;
        applyZoom(ZoomState());
        update();
        return;
    }
    viewCamera = numCamera;
    ChangeCammer();
}

void RoVaRudazo::SlotHelp() { showPage(kPageHelp); }

// The editor on the recorded NG pictures.
void RoVaRudazo::SlotShowAlarmImgae()
{
    if (pageOpen() || viewState == 2)
        return;
    viewState = 3;
    hidePage(kPageButtonBar);
    hidePage(kPageIOPanel);
    if (DrawROIWidget* e = editor()) {
        e->Reset(false);
        e->setSource(kSourceRecordedNG);
    }
}

void RoVaRudazo::SlotDrawHint()
{
    drawHintTimer->stop();
    gDrawHint = 0;
    update();
}

// ---------------------------------------------------------------- login and commands

bool RoVaRudazo::passwordsOn() const { return gpWPara && gpWPara->isPswUsed != 0; }

int RoVaRudazo::CheckPassword()
{
    if (!passwordsOn())
        return 2;
    if (loginLevel != 0)
        return loginLevel;
    // the box already asks (a second command from under it): no second login
    if (gpPasswordBox && !gpPasswordBox->isVisible())
        gpPasswordBox->exec();   // sets loginLevel; 0 when cancelled or wrong
    return loginLevel;
}

bool RoVaRudazo::CheckRoot()
{
    if (loginLevel == 2)
        return true;
    if (gpPasswordBox && !gpPasswordBox->isVisible())
        gpPasswordBox->exec();
    return loginLevel == 2;
}

void RoVaRudazo::SlotStartStop()
{
    // A standing NG is answered in the alarm view only: neither a stop nor a start
    // puts it aside (the button bar is away while it stands).
    if (pageVisible(kPageSettings) || pageVisible(kPageEditor) || viewState == 2)
        return;
    if (detectState == 3) {
        // starting needs no login
        StartDetect();
        applyStartupClampLock();
        InsertRecord(text(142));
        LEDOnOff(kLampRunning, 1);
        update();
        return;
    }
    if (gpWPara && gpWPara->isPswStopDetect != 0 && !passwordsOn()) {
        // the stop confirmation asked while passwords are off but stopping is
        // protected: a box of this window, in the language of the day
        PasswordDialog dialog(this);
        if (dialog.exec() != 1 || dialog.resultLevel() == 0)
            return;
    } else if (CheckPassword() == 0) {
        return;
    }
    // an NG that came while the operator answered stands: the stop is not carried out
    if (viewState == 2 || askModal(text(140)) != 1 || viewState == 2 || pageVisible(kPageSettings)
        || pageVisible(kPageEditor))
        return;
    // the operator takes the machine back: nothing taught no longer holds the clamp
    if (teachingLost_)
        endTeachingLoss(false);
    StopDetect();
    InsertRecord(text(141));
    LEDOnOff(kLampRunning, 0);
    update();
}

void RoVaRudazo::SlotSystemPara()
{
    if (pageOpen())
        return;
    // the service level is never carried into the settings
    if (loginLevel == 2)
        loginLevel = passwordsOn() ? 1 : 0;
    if (CheckPassword() == 0 || viewState == 2)
        return;
    if (gpWParaBak && gpWPara)
        *gpWParaBak = *gpWPara;
    if (IndexButton* bar = buttonBar())
        bar->SlotShowHideTimeout();
    showPage(kPageSettings);
}

void RoVaRudazo::SlotReTrain()
{
    if (pageOpen() || CheckPassword() == 0)
        return;
    if (askModal(text(137)) != 1)
        return;
    if (pageVisible(kPageSettings) || pageVisible(kPageEditor) || viewState == 2)
        return;
    viewState = 0;
    const int views = std::min(numCamera, kMaxCamera);
    for (int i = 0; i < views; ++i) {
        CycleCamera& camera = cycleHost->camera(i);
        camera.setVerdictOk(true);
        for (int k = 0; k < gDNum; ++k)
            camera.resetResults(k);
    }
    if (detectState == 3) {
        StartDetect();
        applyStartupClampLock();
        LEDOnOff(kLampRunning, 1);
    }
    detectState = 2;
    if (DrawROIWidget* e = editor())
        e->SlotTempDeleteAll();
    // every learning step waits for a new template, without ignore points
    ViewPreparation::FinishAll();
    for (int i = 0; i < views; ++i) {
        CammerWidget* view = cameraView(i);
        if (!view)
            continue;
        for (int k = 0; k < gDNum && k < kMaxStep; ++k) {
            if (InspectionCycle::StepEnabled(k))
                view->isReTrain[k] = true;
            view->pIgnore[k].zero();
            view->SaveIgnorePoint(k);
        }
    }
    InsertRecord(text(139));
    SaveSN(0);
    update();
}

void RoVaRudazo::SlotAdjustArea()
{
    if (pageOpen() || viewState == 2)
        return;
    // an NG that came while the login was asked stands: its view, not the editing
    if (CheckPassword() == 0 || viewState == 2 || pageOpen())
        return;
    viewState = 3;
    hidePage(kPageButtonBar);
    hidePage(kPageIOPanel);
    if (DrawROIWidget* e = editor())
        e->Reset(false);
}

// Template learning has ended: region editing after a login, else detection goes on.
void RoVaRudazo::CheckArea(int)
{
    hidePage(kPageSettings);
    if (CheckPassword() != 0) {
        // an alarm that stood meanwhile keeps its view
        if (viewState == 2)
            return;
        viewState = 3;
        hidePage(kPageButtonBar);
        if (DrawROIWidget* e = editor())
            e->Reset(false);
        gFromTrain = 1;
    } else {
        detectState = 1;
    }
}

// Heartbeat lamp: blinks with a 2 s period while detecting, held on while stopped.
void RoVaRudazo::SlotFPS()
{
    static int toggle = 0;
    if (detectState == 3) {
        LEDOnOff(kLampHeartbeat, 1);
        return;
    }
    LEDOnOff(kLampHeartbeat, toggle == 0 ? 0 : 1);
    toggle = toggle == 0 ? 1 : 0;
}

// A defect region where the base templates of steps 0 and 1 of the camera shown
// differ, appended to `step` of its edit copy. No command calls it.
void RoVaRudazo::AutogenerationRegion(int step)
{
    CammerWidget* view = cameraView(viewCamera);
    if (!view || !view->pEditBlock || step < 0 || step >= kMaxStep || view->pixelCount <= 0)
        return;
    const int w = view->imgWidth;
    const int h = view->imgHeight;
    ViewPreparation::FinishAll();
    const auto grey = [&](int s, cv::Mat& out) {
        if (s >= gDNum || s >= kMaxStep || view->pTemplateValid[s].empty() || view->pTemplateValid[s][0] == 0
            || !view->TemplatePicture(s, 0))
            return false;
        const unsigned char* picture = view->TemplatePicture(s, 0);
        out.create(h, w, CV_8UC1);
        if (gisColor)
            RGBA2Gray(out.data, reinterpret_cast<const int*>(picture), w, h);
        else
            std::memcpy(out.data, picture, size_t(view->pixelCount));
        return true;
    };
    cv::Mat a, b;
    if (!grey(0, a) || !grey(1, b))
        return;
    const AutoRegion::Result found = AutoRegion::Find(a, b);
    CammerSingleton& block = *view->pEditBlock;
    const int r = qBound(0, block.roiCount[step], kMaxRegion);
    if (!found.found || r >= kMaxRegion)
        return;
    const std::vector<QPoint> points =
        AutoRegion::ToDisplay(found.outline, view->fullScaleX, view->fullScaleY, gShowW, gShowH);
    block.polygon[step][r] = RePolygon(int(points.size()), points.data());
    block.shapeType[step][r] = kShapePolygon;
    block.funcType[step][r] = kFuncDefect;
    CammerSingleton::MaskTarget target;
    target.scaleX = view->fullScaleX;
    target.scaleY = view->fullScaleY;
    target.masks = view->roiMaskEdit;
    block.BuildRegion(step, r, target);
    block.minWH[step][r] = gpWPara ? gpWPara->filterSize : 0;
    block.sensitivity[step][r] = found.sensitivity;
    block.area[step][r] = gpWPara ? gpWPara->minArea : 0;
    block.roiCount[step] = r + 1;
    drawMode = 0;
    view->selRoi = -1;
    view->update();
}

void RoVaRudazo::SlotShowStatisticsWidget()
{
    if (!gisUseStatistics)
        return;
    if (!StatisticsWidget::instance)
        StatisticsWidget::instance = new StatisticsWidget(nullptr);
    showPageOverViews(StatisticsWidget::instance);
}
