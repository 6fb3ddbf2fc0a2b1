#pragma once
// The operator's session at the panel as the folders below the main window see
// it: the screen-off flag and the two idle timers (screen off, automatic logout)
// that touches and messages restart, the login level a login sets, and closing
// the stores before the panel restarts. The main window keeps all of it and
// installs itself here at start-up; null without a window.

class QTimer;

class PanelSession
{
public:
    // The session in use, or null.
    static inline PanelSession* instance = nullptr;

    // True while the backlight is off; the flag itself, which the backlight switch sets.
    virtual bool* screenOffFlag() = 0;
    // Switches the backlight off after the idle delay; null until built.
    virtual QTimer* screenOffTimer() = 0;
    // Logs the operator out after the idle delay; null until built.
    virtual QTimer* autoLogoutTimer() = 0;
    // 0 nobody, 1 operator, 2 service.
    virtual void setLoginLevel(int level) = 0;
    // Closes the serial-number, parameter and record connections before a restart.
    virtual void FLushAll() = 0;

protected:
    ~PanelSession() = default;
};
