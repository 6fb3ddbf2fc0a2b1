#pragma once
// The settings dialog on a bare main window in a temporary program folder: the
// parameter and record stores open, the system parameters loaded from the
// factory PARAM.db, the shared boxes answered by `answer`, and either counting
// views (the default) or real camera views on stub cameras.

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "settings/WizardParaWidget.h"
#include "settings/wizard/SettingsViews.h"
#include "tests/support/screen/ModalAnswerer.h"
#include "tools/fixtures/StubCamera.h"
#include "tests/support/files/TempProgramFolder.h"
#include "ui/controls/ColorButton.h"

class CammerWidget;

// Views that only note the calls: "setExposeTime 2", "createShape 0 1", ...
class CountingViews : public SettingsViews
{
public:
    QStringList calls;
    // Replies of setOnceExposeTime(false), in order.
    QList<QJsonObject> replies;

    void setExposeTime(int c) override { note("setExposeTime", c); }
    void setAdjustPlus(int c) override { note("setAdjustPlus", c); }
    void setSharp(int c) override { note("setSharp", c); }
    void setContrast(int c) override { note("setContrast", c); }
    void setGamma(int c) override { note("setGamma", c); }
    void setWDR(int c) override { note("setWDR", c); }
    void cameraChangeTrig(int c, bool t) override { note("cameraChangeTrig", c, t); }
    void restoreDefaultSettings(int c) override { note("restoreDefaultSettings", c); }
    QJsonObject setOnceExposeTime(int c, bool on) override;
    void copyParaAndSave(int c) override { note("copyParaAndSave", c); }
    void createShape(int c, int s) override { note("createShape", c, s); }
    void createHomoShape(int c, int s) override { note("createHomoShape", c, s); }
    void varTrain(int c, int s) override { note("varTrain", c, s); }
    void repaint(int c) override { note("repaint", c); }
    void showCamera(int c) override { note("showCamera", c); }
    void applySpeed() override { calls << "applySpeed"; }
    void buttonBarShowHide(int mode) override { note("buttonBarShowHide", mode); }

    // The calls without the repaints.
    QStringList changes() const;

private:
    void note(const char* name, int a) { calls << QString("%1 %2").arg(name).arg(a); }
    void note(const char* name, int a, int b) { calls << QString("%1 %2 %3").arg(name).arg(a).arg(b); }
};

class SettingsTest : public ::testing::Test
{
protected:
    // cameras: numCamera; realViews: camera views on stub cameras instead of counting
    // views; beforeDialog runs in the program folder just before the dialog is built.
    void build(int cameras = 1, bool realViews = false, const std::function<void()>& beforeDialog = {});
    void TearDown() override;

    // Opens the dialog as the settings command does: edit copy := live record, shown.
    void open();
    // Rows of table RECORD ("remarks" only), in order.
    QStringList recordLines() const;
    // The system parameters as PARAM.db holds them now.
    WizardPara stored() const;
    // The stub camera of real view c.
    StubCamera* camera(int c) const;
    // Texts of the boxes answered so far.
    QStringList asked() const;

    static QString row(int r) { return gaLanStr[r][gLan]; }

    std::unique_ptr<TempProgramFolder> folder;
    ModalAnswerer answer;
    std::unique_ptr<RoVaRudazo> win;
    WizardParaWidget* dialog = nullptr;
    CountingViews views;
    std::vector<CammerWidget*> cameraViews;

private:
    struct Saved
    {
        WizardPara* para;
        WizardPara* paraBak;
        int showW, showH, cameras, dNum, tempNum, lan, color;
    } saved_{};
};

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
