#include "ui/panel/ScreenWake.h"

#include <QTimer>

#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "app/PanelSession.h"
#include "app/params/WizardPara.h"

// The backlight switch keeps the main window's screen-off flag itself.
void DefaultScreenWake(int on)
{
    LCDOnOff(on);
}

void (*gScreenWakeHook)(int on) = &DefaultScreenWake;

void WakeScreenForMessage()
{
    PanelSession* session = PanelSession::instance;
    if (!session || !*session->screenOffFlag())
        return;
    if (gScreenWakeHook)
        gScreenWakeHook(1);
    if (gpWPara && gpWPara->screenOffTime > 0 && session->screenOffTimer())
        session->screenOffTimer()->start(gpWPara->screenOffTime * 1000);
}
