#include "CameraCore/vendor/HikCamera.h"

#include <QDebug>
#include <cstring>

#include "app/Globals.h"
#include "app/device/SysUtils.h"
#include "app/params/WizardPara.h"

MV_CC_DEVICE_INFO_LIST m_stDevList{};

namespace {
const char* const kHikIID = "hikcamera_IID";
constexpr unsigned int kGigEAndUsb = MV_GIGE_DEVICE | MV_USB_DEVICE;   // 5
constexpr int kSerialLongerThan = 8;   // shorter serials are never bound to a record

QByteArray fixedText(const unsigned char* text, size_t size)
{
    const char* s = reinterpret_cast<const char*>(text);
    return QByteArray(s, int(strnlen(s, size)));
}
}  // namespace

HikCamera::HikCamera() = default;

// A camera is closed before it goes; should it not be, no SDK callback may
// reach the object afterwards.
HikCamera::~HikCamera() { ReleaseHandle(); }

QByteArray HikCamera::Manufacturer(const MV_CC_DEVICE_INFO* d)
{
    if (!d)
        return {};
    if (d->nTLayerType == MV_USB_DEVICE)
        return fixedText(d->SpecialInfo.stUsb3VInfo.chManufacturerName,
                         sizeof d->SpecialInfo.stUsb3VInfo.chManufacturerName);
    return fixedText(d->SpecialInfo.stGigEInfo.chManufacturerName, sizeof d->SpecialInfo.stGigEInfo.chManufacturerName);
}

QByteArray HikCamera::Serial(const MV_CC_DEVICE_INFO* d)
{
    if (!d)
        return {};
    if (d->nTLayerType == MV_USB_DEVICE)
        return fixedText(d->SpecialInfo.stUsb3VInfo.chSerialNumber, sizeof d->SpecialInfo.stUsb3VInfo.chSerialNumber);
    return fixedText(d->SpecialInfo.stGigEInfo.chSerialNumber, sizeof d->SpecialInfo.stGigEInfo.chSerialNumber);
}

bool HikCamera::IsAccepted(const MV_CC_DEVICE_INFO* device)
{
    const QByteArray maker = Manufacturer(device);
    return maker.contains("Hik") || maker.contains("GEV");
}

QList<cameraInfo> HikCamera::FindCameras()
{
    std::memset(&m_stDevList, 0, sizeof m_stDevList);
    MV_CC_DEVICE_INFO_LIST listed{};
    MV_CC_EnumDevices(kGigEAndUsb, &listed);
    for (unsigned i = 0; i < listed.nDeviceNum && i < unsigned(MV_MAX_DEVICE_NUM); ++i)
        if (listed.pDeviceInfo[i] && IsAccepted(listed.pDeviceInfo[i]))
            m_stDevList.pDeviceInfo[m_stDevList.nDeviceNum++] = listed.pDeviceInfo[i];

    QList<cameraInfo> found;
    for (unsigned i = 0; i < m_stDevList.nDeviceNum; ++i) {
        cameraInfo record;
        record.index = int(i);
        record.iid = kHikIID;
        record.setSn(Serial(m_stDevList.pDeviceInfo[i]));
        found.append(record);
    }
    return found;
}

int HikCamera::FindCamerasCount(bool) { return 12; }

CameraInterface* HikCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new HikCamera;
    camera->BindRecord(record);
    const QByteArray sn = record.snText();
    if (sn.size() > kSerialLongerThan)
        for (unsigned i = 0; i < m_stDevList.nDeviceNum; ++i)
            if (Serial(m_stDevList.pDeviceInfo[i]) == sn)
                camera->device = m_stDevList.pDeviceInfo[i];
    return camera;
}

CAMERA_TYPE HikCamera::GetCameraType() { return CAMERA_TYPE_NORMAL; }

QString HikCamera::GetIID() { return kHikIID; }

bool HikCamera::OpenDevice(MV_CC_DEVICE_INFO* record)
{
    void* h = nullptr;
    if (MV_CC_CreateHandle(&h, record) != MV_OK) {
        if (h)
            MV_CC_DestroyHandle(h);
        return false;
    }
    const int result = MV_CC_OpenDevice(h, MV_ACCESS_Exclusive, 0);
    if (result != MV_OK) {
        qInfo().noquote() << QString("camera open error : %1").arg(result, 8, 16, QChar('0'));
        MV_CC_DestroyHandle(h);
        return false;
    }
    handle = h;
    return true;
}

bool HikCamera::CameraOpen()
{
    if (device) {
        if (!OpenDevice(device))
            return false;
    } else {
        for (unsigned i = 0; i < m_stDevList.nDeviceNum && !device; ++i)
            if (OpenDevice(m_stDevList.pDeviceInfo[i])) {
                device = m_stDevList.pDeviceInfo[i];
                serial = QString::fromLatin1(Serial(device));
            }
        if (!device)
            return false;
    }

    MV_CC_RegisterImageCallBack(handle, ImageCallback, this);
    MV_CC_RegisterExceptionCallBack(handle, ExceptionCallback, this);
    // The default user set may bring its own frame size: load it before the
    // geometry is read, so the buffers fit the frames that will come.
    MV_CC_SetEnumValue(handle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(handle, "UserSetLoad");
    MVCC_INTVALUE w{}, h{};
    MV_CC_GetIntValue(handle, "Width", &w);
    MV_CC_GetIntValue(handle, "Height", &h);
    MV_CC_SetBoolValue(handle, "SharpnessEnable", true);
    MV_CC_SetBoolValue(handle, "GammaEnable", true);
    MV_CC_SetIntValue(handle, "GevHeartbeatTimeout", 1000);

    // Colour mode converts every frame to 3-byte pixels and widens them.
    convertColor = isColor;
    SetGeometry(w.nCurValue > 0 ? int(w.nCurValue) : width, h.nCurValue > 0 ? int(h.nCurValue) : height, true);
    rgbBuf.assign(convertColor ? size_t(pixelCount) * 3 : 0, 0);
    gate.Open();
    return true;
}

void HikCamera::ReleaseHandle()
{
    gate.Close();
    if (!handle)
        return;
    MV_CC_CloseDevice(handle);
    MV_CC_DestroyHandle(handle);
    handle = nullptr;
}

void HikCamera::CameraClose() { ReleaseHandle(); }

bool HikCamera::CameraStart() { return MV_CC_StartGrabbing(handle) == MV_OK; }

void HikCamera::CameraStop() { MV_CC_StopGrabbing(handle); }

bool HikCamera::CameraRestart()
{
    isConnect = false;
    // A handle still held (an earlier restart that opened but did not start)
    // keeps the device opened exclusively: give it back first.
    ReleaseHandle();
    MV_CC_DEVICE_INFO_LIST listed{};
    MV_CC_EnumDevices(kGigEAndUsb, &listed);
    const QByteArray sn = serial.toLatin1();
    MV_CC_DEVICE_INFO* match = nullptr;
    for (unsigned i = 0; i < listed.nDeviceNum && i < unsigned(MV_MAX_DEVICE_NUM) && !match; ++i)
        if (listed.pDeviceInfo[i] && IsAccepted(listed.pDeviceInfo[i]) && Serial(listed.pDeviceInfo[i]) == sn)
            match = listed.pDeviceInfo[i];
    if (!match)
        return false;
    device = match;
    const bool opened = CameraOpen();
    const bool started = CameraStart();
    isConnect = opened && started;
    return isConnect;
}

void HikCamera::ImageCallback(unsigned char* data, MV_FRAME_OUT_INFO_EX* frame, void* user)
{
    if (!data || !frame || !user)
        return;
    static_cast<HikCamera*>(user)->OnFrame(data, *frame);
}

void HikCamera::ExceptionCallback(unsigned int type, void* user)
{
    if (user)
        static_cast<HikCamera*>(user)->OnException(type);
}

void HikCamera::OnFrame(unsigned char* data, const MV_FRAME_OUT_INFO_EX& frame)
{
    CallbackGate::Pass pass(gate);
    if (!pass)
        return;
    if (convertColor) {
        // only a frame of the camera's own size fits the frame buffer
        if (int(frame.nWidth) != width || int(frame.nHeight) != height)
            return;
        convertParam = MV_CC_PIXEL_CONVERT_PARAM{};
        convertParam.nWidth = frame.nWidth;
        convertParam.nHeight = frame.nHeight;
        convertParam.enSrcPixelType = frame.enPixelType;
        convertParam.pSrcData = data;
        convertParam.nSrcDataLen = frame.nFrameLen;
        convertParam.enDstPixelType = MV_PIXEL_RGB8_PACKED;
        convertParam.pDstBuffer = rgbBuf.data();
        convertParam.nDstBufferSize = unsigned(rgbBuf.size());
        if (MV_CC_ConvertPixelType(handle, &convertParam) != MV_OK)
            return;
        RGB2RGBA(pWorkBuf.get(), rgbBuf.data(), width, height);
        DeliverFrame(pWorkBuf.get(), size_t(frameSize));
        return;
    }
    const qint64 n = std::min<qint64>(qint64(width) * height, frame.nFrameLen);
    if (n <= 0)
        return;
    DeliverFrame(data, size_t(n));
}

void HikCamera::OnException(unsigned int type)
{
    CallbackGate::Pass pass(gate);
    if (!pass || type != MV_EXCEPTION_DEV_DISCONNECT)
        return;
    isConnect = false;
    qInfo().noquote() << QString("camera %1 disconnect").arg(GetSN());
}

void HikCamera::SetExposeTime(int ms) { MV_CC_SetFloatValue(handle, "ExposureTime", float(ms) * 1000.0f); }

void HikCamera::SetAdjustPlus(int gain)
{
    MVCC_FLOATVALUE v{};
    MV_CC_GetGain(handle, &v);
    MV_CC_SetEnumValue(handle, "GainAuto", 0);
    MV_CC_SetFloatValue(handle, "Gain", float(gain) * (v.fMax - v.fMin) * 0.015625f + v.fMin);
}

void HikCamera::SetSharp(int s)
{
    MVCC_INTVALUE v{};
    MV_CC_GetSharpness(handle, &v);
    const double step = (double(v.nMax) - double(v.nMin)) / 100.0;
    MV_CC_SetIntValue(handle, "Sharpness", unsigned(int(float(s) * float(step) + float(v.nMin))));
}

void HikCamera::SetGamma(int g)
{
    MVCC_FLOATVALUE v{};
    MV_CC_GetGamma(handle, &v);
    MV_CC_SetFloatValue(handle, "Gamma", float(g) * (v.fMax - v.fMin) / 250.0f + v.fMin);
}

void HikCamera::SetContrast(int) {}
void HikCamera::SetWDR(bool) {}
void HikCamera::SetOnceWB() {}

void HikCamera::CameraSetSpeed(int speed)
{
    MVCC_FLOATVALUE rate{};
    MV_CC_GetFloatValue(handle, "AcquisitionFrameRate", &rate);
    const int i = std::clamp(speed, 0, int(vfSpeedEnum.size()) - 1);
    MV_CC_SetFloatValue(handle, "AcquisitionFrameRate", vfSpeedEnum[i] * rate.fMax);
}

void HikCamera::CameraChangeTrig(bool trigger)
{
    if (trigger) {
        MV_CC_SetEnumValue(handle, "TriggerMode", 1);
        MV_CC_SetEnumValue(handle, "TriggerSource", 0);
    } else {
        MV_CC_SetEnumValue(handle, "TriggerMode", 0);
    }
}

void HikCamera::RestoreDefaultSettings(WizardPara* para, int camera)
{
    CameraStop();
    MV_CC_SetEnumValue(handle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(handle, "UserSetLoad");
    MV_CC_SetEnumValue(handle, "PixelFormat", convertColor ? MV_PIXEL_BAYER_RG8 : MV_PIXEL_MONO8);
    CameraStart();
    if (!para || camera < 0 || camera >= kMaxCamera)
        return;

    MVCC_FLOATVALUE exposure{}, gain{}, gamma{};
    MVCC_INTVALUE sharp{};
    MV_CC_GetFloatValue(handle, "ExposureTime", &exposure);
    MV_CC_GetGain(handle, &gain);
    MV_CC_GetSharpness(handle, &sharp);
    MV_CC_GetGamma(handle, &gamma);
    para->exposeTime[camera] = int(exposure.fCurValue / 1000.0f);
    para->adjustPlus[camera] = SettingFromValue(gain.fCurValue, gain.fMin, (gain.fMax - gain.fMin) * 0.015625);
    para->sharp[camera] =
        SettingFromValue(sharp.nCurValue, sharp.nMin, (double(sharp.nMax) - double(sharp.nMin)) / 100.0);
    para->gamma[camera] = SettingFromValue(gamma.fCurValue, gamma.fMin, (gamma.fMax - gamma.fMin) / 250.0);
}
