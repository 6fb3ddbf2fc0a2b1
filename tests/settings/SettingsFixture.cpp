#include "tests/settings/SettingsFixture.h"

#include <QDir>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "CameraCore/CameraInterface.h"
#include "app/UiTextTable.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/MainStores.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"

namespace {
const char* kStubIID = "settingsstub_IID";
}

QJsonObject CountingViews::setOnceExposeTime(int c, bool on)
{
    note("setOnceExposeTime", c, on);
    if (on || replies.isEmpty())
        return QJsonObject();
    return replies.takeFirst();
}

QStringList CountingViews::changes() const
{
    QStringList out;
    for (const QString& call : calls)
        if (!call.startsWith("repaint"))
            out << call;
    return out;
}

void SettingsTest::build(int cameras, bool realViews, const std::function<void()>& beforeDialog)
{
    saved_ = {gpWPara, gpWParaBak, gShowW, gShowH, numCamera, gDNum, gTempNum, gLan, gisColor};
    folder = std::make_unique<TempProgramFolder>();
    LoadUiTextTable();
    gLan = 1;
    if (!pMutexIO)
        pMutexIO = new QMutex();
    if (!pMutexSaveFail)
        pMutexSaveFail = new QMutex();
    gShowW = 1920;
    gShowH = 1080;
    gDNum = 2;
    gTempNum = 10;
    gisColor = 0;

    win = std::make_unique<RoVaRudazo>(nullptr, RoVaRudazo::StartUp::Bare);
    MainStores::openParam(win->dbParam, nullptr);
    win->queryParam = new QSqlQuery(win->dbParam);
    MainStores::openRecord(win->dbRecord, nullptr);
    qWarning() << "DEBUG" << win->dbParam.isOpen() << QSqlDatabase::database("dbIn", false).isOpen() << QDir::currentPath() << QFile::exists("PARAM.db");
    gpWPara = new WizardPara();
    gpWPara->LoadDatafromFile();
    gLan = 1;
    gpWParaBak = new WizardPara();

    // the shared boxes, children of the window as in the program
    gpWarnBox = new WarnBox(win.get());
    gpChooseBox = new ChooseBox(win.get(), 750, 370);
    gpPasswordBox = new PasswordBox(win.get());
    gpNumPad = new NumberInput(win.get());
    gpNumCharPad = new NumCharInput(win.get());

    numCamera = cameras;
    if (realViews) {
        cameraInterfaceMap.insert(kStubIID, new StubCamera(kStubIID, 64, 48));
        for (int c = 1; c <= cameras; ++c)
            for (int s = 1; s <= kMaxStep; ++s)
                QDir().mkpath(QString("cammer%1%2").arg(c).arg(s));
        for (int i = 0; i < cameras; ++i) {
            auto* view = new CammerWidget(win.get(), i, StubCamera::Record(kStubIID, i, "STUB-" + QByteArray::number(i)));
            win->pages[i] = view;
            cameraViews.push_back(view);
        }
    }

    if (beforeDialog)
        beforeDialog();
    dialog = new WizardParaWidget(win.get());
    win->pages[9] = dialog;
    dialog->hide();
    if (!realViews)
        dialog->setViews(&views);
    win->show();
}

void SettingsTest::TearDown()
{
    if (!win)
        return;
    win.reset();
    cameraViews.clear();
    dialog = nullptr;
    gpWarnBox = nullptr;
    gpChooseBox = nullptr;
    gpPasswordBox = nullptr;
    gpNumPad = nullptr;
    gpNumCharPad = nullptr;
    for (const char* name : {"dbIn", "dbRecord"}) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    cameraInterfaceMap.remove(kStubIID);
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = saved_.para;
    gpWParaBak = saved_.paraBak;
    gShowW = saved_.showW;
    gShowH = saved_.showH;
    numCamera = saved_.cameras;
    gDNum = saved_.dNum;
    gTempNum = saved_.tempNum;
    gLan = saved_.lan;
    gisColor = saved_.color;
    folder.reset();
}

void SettingsTest::open()
{
    *gpWParaBak = *gpWPara;
    dialog->show();
}

QStringList SettingsTest::recordLines() const
{
    QStringList rows;
    QSqlQuery q(QSqlDatabase::database("dbRecord", false));
    q.exec("select remarks from RECORD order by rowid");
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

WizardPara SettingsTest::stored() const
{
    const int lan = gLan;
    WizardPara w;
    w.LoadDatafromFile();
    gLan = lan;
    return w;
}

StubCamera* SettingsTest::camera(int c) const
{
    return c < int(cameraViews.size()) ? static_cast<StubCamera*>(cameraViews[c]->pCamera) : nullptr;
}

QStringList SettingsTest::asked() const
{
    QStringList texts;
    for (const ModalAnswerer::Asked& a : answer.asked())
        texts << a.text;
    return texts;
}
