#pragma once
// Camera discovery at start-up, the order of the found cameras by the eight
// serial-number slots, and the saving of those slots to SN.db.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "CameraCore/CameraInterface.h"

class QSqlQuery;

// Families of gUseCameraType (the main window sets kDefaultCameraMask).
constexpr int kCameraHik = 0x8;
constexpr int kCameraMind = 0x4;
constexpr int kCameraAnalog = 0x20;
constexpr int kCameraDo3think = 0x200;
constexpr int kDefaultCameraMask = 700;

// Empties cameraTypeList, runs the finders gUseCameraType selects (Hikvision MVS,
// MindVision, USB/analog, Do3think, in this order) and orders cameraList by the slots.
void CheckCameraID();

// Finders: each makes its family's prototype, appends what it finds to cameraList,
// records the family in cameraTypeList when it found any and registers the
// prototype in cameraInterfaceMap. Always true.
bool findHikCamera();
bool findMindCamera();
bool findAnalogCameraUseOpencv();
bool findDo3ThinkCamera();

// Where the finders get their prototypes. A family whose factory makes none (a
// vendor whose SDK layer is not in this build) finds no camera and registers nothing.
struct CameraPrototypeFactories
{
    std::function<CameraInterface*()> hik;
    std::function<CameraInterface*()> mind;
    std::function<CameraInterface*()> analog;
    std::function<CameraInterface*()> do3think;
};
CameraPrototypeFactories& cameraPrototypeFactories();
CameraPrototypeFactories defaultCameraPrototypeFactories();

// Cameras matching slot 0 first, then slot 1 ... slot 7; the rest keep their order.
void sortCamera();

// Rewrites the eight slots: all "0", then (clear == 0) each open view's serial into
// the slot gCamNO names for it; writes them to SN.db through the main window's
// querySN and adds an operation-record line per view.
void SaveSN(int clear);
// The same on an explicit query and record sink. viewSerials: the serial text of
// each open camera view, in view order (its size is the number of views in use).
void SaveSerialSlots(int clear, const QList<QByteArray>& viewSerials, QSqlQuery* query,
                     const std::function<void(const QString&)>& record);
// Serial text of open camera view j, registered by the camera views. Without one,
// SaveSN takes the serial of cameraList entry j (views are built in list order).
void SetViewSerialSource(std::function<QByteArray(int view)> source);

// USB cameras the kernel lists as input devices.
int CheckUSBCameraNum();
// Lines of a device listing that name a "Camera" or "WebCam" (any case); 0 when unreadable.
int CountUSBCameraLines(const QString& listPath);
// The listing CheckUSBCameraNum reads; an empty path restores /proc/bus/input/devices.
void SetUSBDeviceListPath(const QString& path);

// The count of the cameraTypeList entry of iid, 0 when there is none.
int getCameraTypeCount(QString iid);
