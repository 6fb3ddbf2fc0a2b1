#pragma once
// Waking a dark screen. The backlight switch itself belongs to the panel devices;
// the toolkit reaches it only through gScreenWakeHook, which the start-up points
// at the backlight switch (LCDOnOff). The default only clears the panel session's
// screen-off flag.

// Called with 1 to switch the backlight on; must clear the panel session's screen-off flag.
extern void (*gScreenWakeHook)(int on);

// The default hook: the backlight switch, which clears the session's screen-off flag when on is non-zero.
void DefaultScreenWake(int on);

// A message or question is being shown: when the screen is dark, switch it on
// and restart the screen-off timer with the live screen-off delay (when above 0).
void WakeScreenForMessage();
