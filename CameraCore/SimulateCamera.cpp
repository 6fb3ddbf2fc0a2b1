#include "CameraCore/SimulateCamera.h"

#include <QImage>
#include <cstring>

#include "app/Clock.h"

namespace {
constexpr int kSimWidth = 1920;
constexpr int kSimHeight = 1080;
const char* const kSimulateIID = "simulatecamera_IID";
}

SimulateCamera::SimulateCamera() = default;

bool SimulateCamera::CameraOpen()
{
    SetGeometry(kSimWidth, kSimHeight);
    return true;
}

void SimulateCamera::CameraClose() {}
bool SimulateCamera::CameraStart() { return true; }
void SimulateCamera::CameraStop() {}
void SimulateCamera::CameraLost() {}
bool SimulateCamera::CameraRestart() { return false; }

void SimulateCamera::SetExposeTime(int) {}
void SimulateCamera::SetAdjustPlus(int) {}
void SimulateCamera::SetSharp(int) {}
void SimulateCamera::SetContrast(int) {}
void SimulateCamera::SetGamma(int) {}
void SimulateCamera::SetWDR(bool) {}
void SimulateCamera::SetOnceWB() {}
void SimulateCamera::CameraSetSpeed(int) {}
void SimulateCamera::CameraChangeTrig(bool) {}
void SimulateCamera::RestoreDefaultSettings(WizardPara*, int) {}

void SimulateCamera::setColor(bool color)
{
    isColor = color;
    frameSize = color ? pixelCount * 4 : pixelCount;
    // An open camera keeps a buffer of the new size, so GetImage never reads past it.
    if (pFrameBuf)
        SetGeometry(width, height);
}

void SimulateCamera::SoftWareTrig()
{
    const QString path = QString("cammer%1/template%2.bmp").arg(info.index * 10 + 15).arg(picNo);
    QImage picture(path);
    if (!picture.isNull() && pFrameBuf && picture.width() == kSimWidth && picture.height() == kSimHeight
        && picture.sizeInBytes() >= qsizetype(frameSize)) {
        QMutexLocker lock(&pMutex);
        std::memcpy(pFrameBuf.get(), picture.constBits(), size_t(frameSize));
    }
    picNo = picNo == 1 ? 0 : picNo + 1;
}

bool SimulateCamera::GetImage(unsigned char* dst, size_t dstBytes)
{
    QMutexLocker lock(&pMutex);
    if (pFrameBuf && dst && size_t(frameSize) == dstBytes)
        std::memcpy(dst, pFrameBuf.get(), dstBytes);
    const bool fresh = isNewFrame;
    isNewFrame = false;
    return fresh;
}

bool SimulateCamera::CheckFPS(int&) { return true; }

void SimulateCamera::GetImageResolution(int& w, int& h)
{
    w = kSimWidth;
    h = kSimHeight;
}

bool SimulateCamera::IsCameraConnect() { return true; }
QString SimulateCamera::GetIID() { return kSimulateIID; }

QList<cameraInfo> SimulateCamera::FindCameras()
{
    QList<cameraInfo> found;
    for (int i = 0; i < 2; ++i) {
        cameraInfo record;
        record.index = i;
        record.iid = kSimulateIID;
        found.append(record);
    }
    return found;
}

int SimulateCamera::FindCamerasCount(bool) { return 2; }

CameraInterface* SimulateCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new SimulateCamera;
    camera->BindRecord(record);
    return camera;
}

CAMERA_TYPE SimulateCamera::GetCameraType() { return CAMERA_TYPE_SIMULATE; }

bool AllowPass_byfps(int fps, long long& lastMs)
{
    if (fps <= 0)
        return false;
    const long long now = Clock::currentMSecsSinceEpoch();
    if (double(now - lastMs) > 1000.0 / fps) {
        lastMs = Clock::currentMSecsSinceEpoch();
        return true;
    }
    return false;
}
