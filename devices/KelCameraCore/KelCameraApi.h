#pragma once
// The smart-camera client as plain functions with integer handles and status
// codes (KelCameraSdkStatus). KelCameraSdkInit first (discovery client), then
// KelCameraEnumerateDevice and KelCameraInit (a handle per opened camera); the
// other functions act on a handle (-6 when it is not registered). One caller
// thread at a time, which owns the cameras' control links (their waits run
// nested event loops).

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "devices/KelCameraCore/KelCameraTypes.h"

class UDP_ACam_Client;

// The camera-service discovery client of KelCameraSdkInit.
extern UDP_ACam_Client* ACam_Client;

// A new discovery client (listens on port 10400 and sets the clock of the
// reachable cameras, through the device gate); an earlier one is released first.
int KelCameraSdkInit(int);
// Finds the cameras (and moves those outside their interface's subnet) and
// writes at most count records (count on entry: the room in list), in uuid
// order, each with cameraUuid and ipAddress only; count = the records written.
int KelCameraEnumerateDevice(tKelCameraDevInfo* list, int& count);
// Opens the camera of info: 0 and a new handle, or -5 (handle untouched).
int KelCameraInit(tKelCameraDevInfo* info, int, int, int& handle);
// Closes the camera of handle (0 also for an unknown handle).
int KelCameraUnInit(int handle);
int KelCameraPlay(int handle);
int KelCameraStop(int handle);
int KelCameraGetImageBuffer(int handle, cv::Mat& image, QJsonObject& imageHead, unsigned timeout);
int KelCameraImageProcess(int, unsigned char*, unsigned char*, tKelFrameHead*);
int KelCameraCommonCall(int handle, char const* name, char* buffer, unsigned value);
int KelCameraSetHDR(int handle, int on);
int KelCameraRegisterImageCallBack(int handle, void (*callback)(cv::Mat, void*), void* userData);
int KelCameraRegisterConnectionStatusCallback(int handle, void (*callback)(unsigned, unsigned, void*),
                                              void* userData);
int KelCameraRebootProcess(int handle);
int KelCameraGetParams(int handle, QStringList names, QMap<QString, QVariant>& out, bool full);
int KelCameraSetParams(int handle, QMap<QString, QVariant> params);
int KelCameraGetParam(int handle, QString name, QVariant& value, bool full);

// Value setters: the camera's answer for the key as int (0 without one).
int KelCameraSetAnalogGain(int handle, double gain);          // "gain"
int KelCameraSetIspOutFormat(int handle, unsigned format);    // "ispOutFormat"; always 0
int KelCameraSetSharpness(int handle, int sharpness);         // "sharp"
int KelCameraSetExposureTime(int handle, double exposure);    // "exposure"
int KelCameraSetGamma(int handle, int gamma);                 // "gamma"
int KelCameraSetContrast(int handle, int contrast);           // "contrast"
