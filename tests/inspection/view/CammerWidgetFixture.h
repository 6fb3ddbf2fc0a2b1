#pragma once
// A program folder, a bare main window with its parameter store open, the system
// parameters and a scripted camera kind, for the camera view tests.

#include <gtest/gtest.h>

#include <QDir>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/MainStores.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/inspection/view/CammerWidgetFakeCamera.h"
#include "tests/support/files/TempProgramFolder.h"

// The view with the main window's lost-camera report counted instead of shown.
class ProbeView : public CammerWidget
{
public:
    using CammerWidget::CammerWidget;
    int lostReports = 0;

protected:
    void ReportLostCamera() override { ++lostReports; }
};

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = {gpWPara, gpWParaBak, pMutexSaveFail, gShowW, gShowH, gDNum, gTempNum, gisColor, gSource};
        win = std::make_unique<RoVaRudazo>(nullptr, RoVaRudazo::StartUp::Bare);
        gShowW = 1920;
        gShowH = 1080;
        gDNum = 2;
        gTempNum = 10;
        gisColor = 0;
        gSource = -1;
        gpWPara = new WizardPara();
        gpWParaBak = new WizardPara();
        if (!pMutexSaveFail)
            pMutexSaveFail = new QMutex();
        MainStores::openParam(win->dbParam, nullptr);
        win->queryParam = new QSqlQuery(win->dbParam);
        for (int c = 1; c <= 2; ++c)
            for (int s = 1; s <= 2; ++s)
                QDir().mkpath(QString("cammer%1%2").arg(c).arg(s));
        record = FakeCamera::Install(&script);
    }

    void TearDown() override
    {
        views.clear();
        win.reset();
        QSqlDatabase::removeDatabase("dbIn");
        FakeCamera::Uninstall();
        delete gpWPara;
        delete gpWParaBak;
        gpWPara = saved.para;
        gpWParaBak = saved.paraBak;
        gShowW = saved.showW;
        gShowH = saved.showH;
        gDNum = saved.dNum;
        gTempNum = saved.tempNum;
        gisColor = saved.color;
        gSource = saved.source;
    }

    // A view of the scripted camera, owned by the fixture (deleted before the window).
    ProbeView* MakeView(int index = 0)
    {
        views.push_back(std::make_unique<ProbeView>(win.get(), index, record));
        return views.back().get();
    }

    struct Saved
    {
        WizardPara* para;
        WizardPara* paraBak;
        QMutex* mutex;
        int showW, showH, dNum, tempNum, color, source;
    } saved{};
    TempProgramFolder folder;
    std::unique_ptr<RoVaRudazo> win;
    FakeCameraScript script;
    cameraInfo record;
    std::vector<std::unique_ptr<ProbeView>> views;
};
