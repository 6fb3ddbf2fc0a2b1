#pragma once
// Finding thermal cameras: each local network address 10.20.X.Y leads to a
// camera expected at 192.168.X.64, which is asked for its serial by a login.

#include <QList>
#include <QMap>
#include <QPair>

#include "CameraCore/CameraInterface.h"

// Resolution code of the stream format -> frame width and height.
extern QMap<int, QPair<int, int> > gResolutionMap;
void initHikHotResolutionMap();

// The local addresses as the SDK lists them, how many are valid, its bind flag.
extern char cIP[16][16];
extern int pValidNum;
extern int pEnableBind;

// Appends a record per camera that answers; false when the SDK cannot list the
// local addresses or no login password is set.
bool HotHikCameraEnumDevice(QList<cameraInfo>& list, int& count);
// Probes the camera behind local address i; fills the serial and address text.
bool GetDVRUserID(int i, cameraInfo& info);
