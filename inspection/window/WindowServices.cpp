#include "inspection/window/WindowServices.h"

#include "app/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"

WindowServices::WindowServices(RoVaRudazo& window) : win_(window)
{
    OperationLog::instance = this;
    PanelSession::instance = this;
    KeypadHost::instance = this;
    SerialStore::instance = this;
    MonitorScreen::instance = this;
    WizardPara::SetLeftMouldFlag(&win_.pairSelect);
}

WindowServices::~WindowServices()
{
    // Only the installed window's entries are taken back; a newer window keeps its own.
    if (OperationLog::instance != this)
        return;
    OperationLog::instance = nullptr;
    PanelSession::instance = nullptr;
    KeypadHost::instance = nullptr;
    SerialStore::instance = nullptr;
    MonitorScreen::instance = nullptr;
    WizardPara::SetLeftMouldFlag(nullptr);
}

void WindowServices::InsertRecord(const QString& text) { win_.InsertRecord(text); }

bool* WindowServices::screenOffFlag() { return &win_.screenOff; }
QTimer* WindowServices::screenOffTimer() { return win_.lcdTimer; }
QTimer* WindowServices::autoLogoutTimer() { return win_.logoutTimer; }
void WindowServices::setLoginLevel(int level) { win_.loginLevel = level; }
void WindowServices::FLushAll() { win_.FLushAll(); }

Edit* WindowServices::currentEdit() { return win_.currentEdit; }
void WindowServices::setCurrentEdit(Edit* edit) { win_.currentEdit = edit; }
void WindowServices::repaintWindow() { win_.update(); }

QSqlQuery* WindowServices::serialQuery() { return win_.querySN; }

int WindowServices::resultViewState() const { return win_.viewState; }
int WindowServices::runState() const { return win_.detectState; }
QImage WindowServices::grabScreen() { return win_.grab().toImage(); }
