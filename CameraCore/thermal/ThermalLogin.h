#pragma once
// What every thermal camera shares of the network SDK: one use count that pairs
// NET_DVR_Init with NET_DVR_Cleanup (the last user cleans up, so closing one
// camera never ends another's session), and the login to a camera with the
// installation's password.
//
// The password is a setting of the installation: key "password" of
// "thermal.ini" in the program folder. It is never built in, logged or shown.

#include <QByteArray>
#include <QString>

#include "platform/hiknet/HikNetSdk.h"

constexpr unsigned short kThermalLoginPort = 8000;

// Takes one use of the SDK (the first initialises it); releases one (the last cleans up).
void AcquireHikNetSdk();
void ReleaseHikNetSdk();
int HikNetSdkUsers();

// The login password of the installation; empty (and one log line) when it is not set.
QByteArray ThermalLoginPassword();

// Logs in to `address` as "admin" with `password`; the user id, or -1.
int ThermalLogin(const QByteArray& address, const QByteArray& password, NET_DVR_DEVICEINFO_V40* device);
