#include "CameraCore/vendor/MindCamera.h"

#include <QJsonObject>
#include <QSize>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "app/Globals.h"
#include "app/device/SysUtils.h"
#include "app/params/WizardPara.h"

tSdkCameraDevInfo gCList[kMindMaxCameras];

namespace {
const char* const kMindIID = "mindcamera_IID";

QByteArray serialOf(const tSdkCameraDevInfo& record)
{
    return QByteArray(record.acSn, int(strnlen(record.acSn, sizeof record.acSn)));
}

// The integer step of a capability range: (max - min) / divisor, cut.
int stepOf(const tSdkRange& r, int divisor) { return (r.iMax - r.iMin) / divisor; }
}  // namespace

MindCamera::MindCamera() = default;

MindCamera::~MindCamera() { CameraClose(); }

QList<cameraInfo> MindCamera::FindCameras()
{
    int n = kMindMaxCameras;
    if (::CameraEnumerateDevice(gCList, &n) != CAMERA_STATUS_SUCCESS)
        n = 0;
    QList<cameraInfo> found;
    for (int i = 0; i < std::clamp(n, 0, kMindMaxCameras); ++i) {
        cameraInfo record;
        record.index = i;
        record.iid = kMindIID;
        record.setSn(serialOf(gCList[i]));
        found.append(record);
    }
    return found;
}

int MindCamera::FindCamerasCount(bool)
{
    int n = kMindMaxCameras;
    if (::CameraEnumerateDevice(gCList, &n) != CAMERA_STATUS_SUCCESS)
        n = 0;
    return n;
}

CameraInterface* MindCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new MindCamera;
    camera->BindRecord(record);
    if (record.index >= 0 && record.index < kMindMaxCameras)
        camera->deviceRecord = gCList[record.index];
    return camera;
}

CAMERA_TYPE MindCamera::GetCameraType() { return CAMERA_TYPE_NORMAL; }

QString MindCamera::GetIID() { return kMindIID; }

QSize MindCamera::SetUpResolution()
{
    tSdkImageResolution r{};
    ::CameraGetImageResolution(handle, &r);
    r.iIndex = CAMERA_RESOLUTION_CUSTOM;
    r.iHOffsetFOV = 0;
    r.iVOffsetFOV = 0;
    r.iWidthFOV = r.iWidth = capability.iMaxWidth;
    r.iHeightFOV = r.iHeight = capability.iMaxHeight;
    ::CameraSetImageResolution(handle, &r);
    return QSize(capability.iMaxWidth, capability.iMaxHeight);
}

bool MindCamera::CameraOpen()
{
    CameraHandle h = 0;
    if (::CameraInit(&deviceRecord, -1, -1, &h) != CAMERA_STATUS_SUCCESS)
        return false;
    handle = h;
    capability = tSdkCameraCapbility{};
    ::CameraGetCapability(handle, &capability);
    isColorSensor = capability.bMonoSensor == 0;
    const QSize size = SetUpResolution();

    if (!isColorSensor) {
        ::CameraSetIspOutFormat(handle, CAMERA_MEDIA_TYPE_MONO8);
        ::CameraSetMonochrome(handle, false);
    } else if (isColor) {
        ::CameraSetMediaType(handle, 0);
        ::CameraSetIspOutFormat(handle, CAMERA_MEDIA_TYPE_RGB8);
    } else {
        ::CameraSetMediaType(handle, 1);
        ::CameraSetIspOutFormat(handle, CAMERA_MEDIA_TYPE_MONO8);
    }
    ::CameraSetConnectionStatusCallback(handle, ConnectionCallback, this);
    ::CameraCommonCall(handle, "set_online_detect_interval(500)", nullptr, 0);
    ::CameraSetAeState(handle, false);
    ::CameraCommonCall(handle, "set_awdr_enable(false)", nullptr, 0);

    CreateGrabThread();
    SetGeometry(size.width() > 0 ? size.width() : width, size.height() > 0 ? size.height() : height, true);
    processed.assign(size_t(pixelCount) * 4, 0);
    gate.Open();
    return true;
}

void MindCamera::CameraClose()
{
    gate.Close();
    // The grab thread holds the SDK's raw buffer: it ends before the camera goes.
    DeleteGrabThread();
    if (handle > 0)
        ::CameraUnInit(handle);
    handle = 0;
}

bool MindCamera::CameraStart()
{
    if (handle < 1)
        return false;
    ::CameraPlay(handle);
    return StartGrabThread();
}

void MindCamera::CameraStop()
{
    ::CameraStop(handle);
    StopGrabThread(false);
}

bool MindCamera::CameraRestart()
{
    isConnect = false;
    // A camera still held from an earlier attempt is given back first.
    CameraClose();
    int n = kMindMaxCameras;
    if (::CameraEnumerateDevice(gCList, &n) != CAMERA_STATUS_SUCCESS)
        n = 0;
    const QByteArray sn = serial.toLatin1();
    int found = -1;
    for (int i = 0; i < std::clamp(n, 0, kMindMaxCameras) && found < 0; ++i)
        if (serialOf(gCList[i]) == sn)
            found = i;
    if (found < 0)
        return false;
    deviceRecord = gCList[found];
    isConnect = CameraOpen();
    if (!CameraStart())
        isConnect = false;
    return isConnect;
}

void MindCamera::ConnectionCallback(CameraHandle, unsigned msg, unsigned, void* context)
{
    auto* camera = static_cast<MindCamera*>(context);
    if (!camera)
        return;
    CallbackGate::Pass pass(camera->gate);
    if (!pass)
        return;
    if (msg == CAMERA_CONNECTION_LOST)
        camera->isConnect = false;
    else if (msg == CAMERA_CONNECTION_BACK)
        camera->isConnect = true;
}

bool MindCamera::GrabOnce()
{
    if (handle < 1 || ::CameraGetImageBuffer(handle, &frameHead, &rawBuffer, kFrameTimeoutMs) != CAMERA_STATUS_SUCCESS)
        return false;
    // The image processor writes a frame of the head's size: only the camera's
    // own size fits the buffers.
    const bool fits = frameHead.iWidth == width && frameHead.iHeight == height;
    if (fits) {
        ::CameraImageProcess(handle, rawBuffer, processed.data(), &frameHead);
        if (!isColor) {
            DeliverFrame(processed.data(), size_t(pixelCount));
        } else {
            if (isColorSensor) {
                RGB2RGBA(pWorkBuf.get(), processed.data(), width, height);
            } else {
                // a grey sensor gives grey pixels in colour mode too
                const cv::Mat grey(height, width, CV_8UC1, processed.data());
                cv::Mat wide(height, width, CV_8UC4, pWorkBuf.get());
                cv::cvtColor(grey, wide, cv::COLOR_GRAY2BGRA);
            }
            DeliverFrame(pWorkBuf.get(), size_t(frameSize));
        }
    }
    ::CameraReleaseImageBuffer(handle, rawBuffer);
    return fits;
}

QJsonObject MindCamera::setOnceExposeTime(bool on)
{
    if (handle < 1)
        return QJsonObject();
    if (on) {
        ::CameraSetAeState(handle, true);
        ::CameraSetAeTarget(handle, 120);
        ::CameraSetAeExposureRange(handle, 0.0, 100000.0);
        ::CameraSetAntiFlick(handle, true);
        return QJsonObject();
    }
    ::CameraSetAeState(handle, false);
    double us = 0;
    int gain = 0;
    ::CameraGetExposureTime(handle, &us);
    ::CameraGetAnalogGain(handle, &gain);
    // The settings page stores "Gain" as the camera's gain setting: 0..64.
    int min = 0;
    double step = 0;
    GainScale(&min, &step);
    QJsonObject result;
    result.insert("ExposureTime", us);
    result.insert("Gain", SettingFromValue(gain, min, step));
    return result;
}

void MindCamera::GainScale(int* min, double* step)
{
    int lo = 0, hi = 0;
    ::CameraGetAeAnalogGainRange(handle, &lo, &hi);
    *min = lo;
    *step = (double(hi) - double(lo)) * 0.015625;
}

void MindCamera::SetExposeTime(int ms) { ::CameraSetExposureTime(handle, ms * 1000.0); }

void MindCamera::SetAdjustPlus(int gain)
{
    int min = 0;
    double step = 0;
    GainScale(&min, &step);
    ::CameraSetAnalogGain(handle, int(step * gain + min));
}

void MindCamera::SetSharp(int v)
{
    ::CameraSetSharpness(handle, stepOf(capability.sSharpnessRange, 100) * v + capability.sSharpnessRange.iMin);
}

void MindCamera::SetContrast(int v)
{
    ::CameraSetContrast(handle, stepOf(capability.sContrastRange, 200) * v + capability.sContrastRange.iMin);
}

void MindCamera::SetGamma(int v)
{
    ::CameraSetGamma(handle, stepOf(capability.sGammaRange, 250) * v + capability.sGammaRange.iMin);
}

void MindCamera::SetOnceWB() { ::CameraSetOnceWB(handle); }

void MindCamera::SetWDR(bool on)
{
    ::CameraCommonCall(handle, on ? "set_awdr_enable(true)" : "set_awdr_enable(false)", nullptr, 0);
}

void MindCamera::CameraSetSpeed(int speed) { ::CameraSetFrameSpeed(handle, isColor ? speed + 1 : speed); }

void MindCamera::CameraChangeTrig(bool trigger)
{
    ::CameraSetTriggerMode(handle, trigger ? CAMERA_TRIGGER_HARDWARE : CAMERA_TRIGGER_CONTINUOUS);
}

void MindCamera::RestoreDefaultSettings(WizardPara* para, int camera)
{
    CameraStop();
    ::CameraLoadParameter(handle, PARAMETER_TEAM_DEFAULT);
    SetUpResolution();
    if (isColorSensor) {
        ::CameraSetWbMode(handle, false);
        ::CameraSetMediaType(handle, isColor ? 0 : 1);
        ::CameraSetIspOutFormat(handle, isColor ? CAMERA_MEDIA_TYPE_RGB8 : CAMERA_MEDIA_TYPE_MONO8);
    } else {
        ::CameraSetIspOutFormat(handle, CAMERA_MEDIA_TYPE_MONO8);
        ::CameraSetMonochrome(handle, false);
    }
    ::CameraSetAeState(handle, false);
    ::CameraSetMirror(handle, 0, false);
    ::CameraSetMirror(handle, 1, false);
    ::CameraSetFrameSpeed(handle, 0);

    if (para && camera >= 0 && camera < kMaxCamera) {
        double us = 0;
        int gain = 0, sharp = 0, contrast = 0, gamma = 0;
        ::CameraGetExposureTime(handle, &us);
        ::CameraGetAnalogGain(handle, &gain);
        ::CameraGetSharpness(handle, &sharp);
        ::CameraGetContrast(handle, &contrast);
        ::CameraGetGamma(handle, &gamma);
        int gainMin = 0;
        double gainStep = 0;
        GainScale(&gainMin, &gainStep);
        para->exposeTime[camera] = int(us / 1000.0);
        para->adjustPlus[camera] = SettingFromValue(gain, gainMin, gainStep);
        // a range narrower than its divisor has no step: the setting reads 0
        para->sharp[camera] =
            SettingFromValue(sharp, capability.sSharpnessRange.iMin, stepOf(capability.sSharpnessRange, 100));
        para->contrast[camera] =
            SettingFromValue(contrast, capability.sContrastRange.iMin, stepOf(capability.sContrastRange, 200));
        para->gamma[camera] = SettingFromValue(gamma, capability.sGammaRange.iMin, stepOf(capability.sGammaRange, 250));
    }
    CameraSetSpeed(para ? para->speed : 0);
    CameraStart();
}
