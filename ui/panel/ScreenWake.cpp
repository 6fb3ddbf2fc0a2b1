#include "ui/panel/ScreenWake.h"

#include <QTimer>

#include "app/Globals.h"
#include "app/IOBoard.h"
#include "app/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"

// The backlight switch keeps the main window's screen-off flag itself.
void DefaultScreenWake(int on)
{
    LCDOnOff(on);
}

void (*gScreenWakeHook)(int on) = &DefaultScreenWake;

void WakeScreenForMessage()
{
    if (!gpWin || !gpWin->screenOff)
        return;
    if (gScreenWakeHook)
        gScreenWakeHook(1);
    if (gpWPara && gpWPara->screenOffTime > 0 && gpWin->lcdTimer)
        gpWin->lcdTimer->start(gpWPara->screenOffTime * 1000);
}
