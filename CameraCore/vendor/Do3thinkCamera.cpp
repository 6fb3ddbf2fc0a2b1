#include "CameraCore/vendor/Do3thinkCamera.h"

#include <QDebug>
#include <cstring>

#include "app/device/SysUtils.h"
#include "app/params/WizardPara.h"

QVector<dvpCameraInfo> d3tCameraList;

namespace {
const char* const kDo3thinkIID = "do3thinkcamera_IID";
}

Do3thinkCamera::Do3thinkCamera() = default;

Do3thinkCamera::~Do3thinkCamera() { CameraClose(); }

QList<cameraInfo> Do3thinkCamera::FindCameras()
{
    QList<cameraInfo> found;
    dvpUint32 n = 0;
    if (dvpRefresh(&n) != DVP_STATUS_OK) {
        qInfo() << "find camera fail";
        return found;
    }
    // A camera's index is its position in the list, so the list starts afresh.
    d3tCameraList.clear();
    n = std::min<dvpUint32>(n, kMaxCameras);
    for (dvpUint32 i = 0; i < n; ++i) {
        dvpCameraInfo record{};
        if (dvpEnum(i, &record) != DVP_STATUS_OK) {
            qInfo() << "Enumerate fail!";
            continue;
        }
        cameraInfo camera;
        camera.index = d3tCameraList.size();
        camera.iid = kDo3thinkIID;
        camera.setSn(QByteArray(record.SerialNumber, int(strnlen(record.SerialNumber, sizeof record.SerialNumber))));
        d3tCameraList.append(record);
        found.append(camera);
    }
    return found;
}

int Do3thinkCamera::FindCamerasCount(bool)
{
    dvpUint32 n = 0;
    dvpRefresh(&n);
    return int(n);
}

CameraInterface* Do3thinkCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new Do3thinkCamera;
    camera->BindRecord(record);
    if (record.index >= 0 && record.index < d3tCameraList.size())
        camera->cameraRecord = d3tCameraList.at(record.index);
    return camera;
}

CAMERA_TYPE Do3thinkCamera::GetCameraType() { return CAMERA_TYPE_NORMAL; }

QString Do3thinkCamera::GetIID() { return kDo3thinkIID; }

bool Do3thinkCamera::CameraOpen()
{
    char name[sizeof cameraRecord.FriendlyName + 1] = {};
    std::memcpy(name, cameraRecord.FriendlyName, sizeof cameraRecord.FriendlyName);
    dvpHandle h = 0;
    if (dvpOpenByName(name, DVP_OPEN_NORMAL, &h) != DVP_STATUS_OK)
        return false;
    handle = h;
    hasHandle = true;

    dvpSetGammaState(handle, true);
    dvpSetContrastState(handle, true);
    dvpSetSharpnessState(handle, true);
    dvpSetTargetFormat(handle, isColor ? DVP_FORMAT_RGB24 : DVP_FORMAT_MONO8);
    dvpSetConfigString(handle, "HdrEnable", "false");
    dvpSetAeOperation(handle, 0);
    dvpRegion roi{};
    dvpGetRoi(handle, &roi);
    dvpSetLinkTimeout(handle, 500);
    dvpRegisterEventCallback(handle, EventCallback, DVP_EVENT_DISCONNECTED, this);

    CreateGrabThread();
    SetGeometry(roi.W > 0 ? roi.W : width, roi.H > 0 ? roi.H : height, true);
    isConnect = true;
    gate.Open();
    return true;
}

void Do3thinkCamera::CameraClose()
{
    gate.Close();
    // The grab thread reads the SDK's frame memory: it ends before the handle goes.
    DeleteGrabThread();
    if (hasHandle)
        dvpClose(handle);
    hasHandle = false;
}

bool Do3thinkCamera::StreamState(int* state)
{
    bool valid = false;
    return hasHandle && dvpIsValid(handle, &valid) == DVP_STATUS_OK && valid &&
           dvpGetStreamState(handle, state) == DVP_STATUS_OK;
}

bool Do3thinkCamera::CameraStart()
{
    int state = DVP_STREAM_STOPPED;
    if (!StreamState(&state))
        return false;
    if (state == DVP_STREAM_STOPPED)
        dvpStart(handle);
    return StartGrabThread();
}

void Do3thinkCamera::CameraStop()
{
    int state = DVP_STREAM_STOPPED;
    if (!StreamState(&state))
        return;
    if (state == DVP_STREAM_STARTED)
        dvpStop(handle);
    StopGrabThread(false);
}

bool Do3thinkCamera::CameraRestart()
{
    isConnect = false;
    // A handle still held keeps the camera opened: give it back before opening anew.
    CameraClose();
    const bool opened = CameraOpen();
    const bool started = CameraStart();
    isConnect = opened && started;
    return isConnect;
}

int Do3thinkCamera::EventCallback(dvpHandle, int, void* context, int)
{
    auto* camera = static_cast<Do3thinkCamera*>(context);
    if (!camera)
        return 0;
    CallbackGate::Pass pass(camera->gate);
    if (pass)
        camera->isConnect = false;
    return 0;
}

bool Do3thinkCamera::GrabOnce()
{
    dvpFrame frame{};
    void* data = nullptr;
    if (!hasHandle || dvpGetFrame(handle, &frame, &data, kFrameTimeoutMs) != DVP_STATUS_OK || !data)
        return false;
    const int wanted = isColor ? DVP_FORMAT_RGB24 : DVP_FORMAT_MONO8;
    const size_t bytes = size_t(pixelCount) * (isColor ? 3 : 1);
    // Any other frame would show stale or garbled pixels as a new picture.
    if (frame.format != wanted || int(frame.uWidth) != width || int(frame.uHeight) != height || frame.uBytes < bytes)
        return false;
    if (isColor) {
        RGB2RGBA(pWorkBuf.get(), static_cast<const unsigned char*>(data), width, height);
        DeliverFrame(pWorkBuf.get(), size_t(frameSize));
    } else {
        DeliverFrame(static_cast<const unsigned char*>(data), size_t(pixelCount));
    }
    return true;
}

void Do3thinkCamera::SetExposeTime(int ms) { dvpSetExposure(handle, ms * 1000.0); }

void Do3thinkCamera::SetAdjustPlus(int gain)
{
    dvpFloatDescr d{};
    dvpGetAnalogGainDescr(handle, &d);
    const double step = (double(d.fMax) - double(d.fMin)) * 0.015625;
    dvpSetAnalogGain(handle, float(step) * float(gain) + d.fMin);
}

void Do3thinkCamera::SetIntSetting(dvpStatus (*describe)(dvpHandle, dvpInt32Descr*), dvpStatus (*set)(dvpHandle, int),
                                   int setting, double divisor)
{
    dvpInt32Descr d{};
    describe(handle, &d);
    const double step = (double(d.iMax) - double(d.iMin)) / divisor;
    set(handle, int(float(step) * float(setting) + float(d.iMin)));
}

void Do3thinkCamera::SetSharp(int v) { SetIntSetting(dvpGetSharpnessDescr, dvpSetSharpness, v, 100.0); }
void Do3thinkCamera::SetContrast(int v) { SetIntSetting(dvpGetContrastDescr, dvpSetContrast, v, 200.0); }
void Do3thinkCamera::SetGamma(int v) { SetIntSetting(dvpGetGammaDescr, dvpSetGamma, v, 250.0); }

void Do3thinkCamera::SetWDR(bool on) { dvpSetConfigString(handle, "HdrEnable", on ? "true" : "false"); }

void Do3thinkCamera::CameraChangeTrig(bool trigger)
{
    dvpSetTriggerState(handle, trigger);
    dvpSetTriggerSource(handle, 1);
}

void Do3thinkCamera::SetOnceWB() {}
void Do3thinkCamera::CameraSetSpeed(int) {}

void Do3thinkCamera::RestoreDefaultSettings(WizardPara* para, int)
{
    CameraSetSpeed(para ? para->speed : 0);
    CameraStart();
}
