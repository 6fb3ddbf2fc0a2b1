#include "CameraCore/thermal/HikIRCamera.h"

#include <QDebug>
#include <QJsonObject>
#include <cmath>
#include <cstring>

#include "CameraCore/thermal/HikIRFinder.h"
#include "CameraCore/thermal/ThermalLogin.h"
#include "app/Globals.h"
#include "app/device/SysUtils.h"
#include "app/params/WizardPara.h"

QMap<long, HikIRCamera*> HikIRCameraList;

QMutex& HikIRCameraListMutex()
{
    static QMutex m;
    return m;
}

namespace {
const char* const kThermalIID = "hikircamera_IID";
constexpr unsigned kPlayerPool = 46086480;

// The size a record claims for itself, kept within the record.
template <typename Record>
unsigned ownSize(const Record& r)
{
    return r.dwSize > 0 && r.dwSize <= sizeof(Record) ? r.dwSize : unsigned(sizeof(Record));
}
}  // namespace

HikIRCamera::HikIRCamera() = default;

HikIRCamera::~HikIRCamera() { CameraClose(); }

QList<cameraInfo> HikIRCamera::FindCameras()
{
    QList<cameraInfo> list;
    int count = 0;
    HotHikCameraEnumDevice(list, count);
    NET_DVR_SetLogToFile(0, "./sdkLog1", false);
    NET_DVR_SetLogPrint(true);
    return list;
}

int HikIRCamera::FindCamerasCount(bool) { return 3; }

CameraInterface* HikIRCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new HikIRCamera;
    camera->BindRecord(record);
    camera->enumIndex = record.index;
    return camera;
}

CAMERA_TYPE HikIRCamera::GetCameraType() { return CAMERA_TYPE_THERMAL; }

QString HikIRCamera::GetIID() { return kThermalIID; }

void HikIRCamera::setColor(bool color)
{
    isColor = color;
    frameSize = color ? pixelCount * 4 : pixelCount;
}

bool HikIRCamera::CameraOpen()
{
    QByteArray password = ThermalLoginPassword();
    if (password.isEmpty())
        return false;
    AcquireHikNetSdk();
    holdsSdk = true;
    NET_DVR_SetConnectTime(2000, 1);
    NET_DVR_SetReconnect(10000, true);
    userId = ThermalLogin(QByteArray(info.ip, int(strnlen(info.ip, sizeof info.ip))), password, nullptr);
    password.fill(0);
    if (userId < 0) {
        const unsigned error = NET_DVR_GetLastError();
        qInfo().noquote() << QString("Login DVR failed ... LastError[%1]").arg(error);
        qDebug("Login DVR failed ... LastError[%d]\n", int(error));
        holdsSdk = false;
        ReleaseHikNetSdk();
        return false;
    }

    NET_DVR_DEVICECFG device{};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(userId, NET_DVR_GET_DEVICECFG, 1, &device, sizeof device, &returned);
    if (device.byChanNum == 2)
        channel = 2;

    NET_DVR_STREAM_FORMAT_COND condition{};
    condition.dwSize = sizeof condition;
    condition.dwKind = 72;
    condition.dwChannel = unsigned(channel);
    unsigned status = 0;
    NET_DVR_STREAM_FORMAT format{};
    NET_DVR_GetDeviceConfig(userId, NET_DVR_GET_STREAM_FORMAT, 1, &condition, sizeof condition, &status, &format,
                            sizeof format);
    const int code = format.byResolution > 254 ? int(format.dwResolution) : int(format.byResolution);

    CreateGrabThread(kConvertPauseMs);
    initHikHotResolutionMap();
    int w = width, h = height;
    if (gResolutionMap.contains(code)) {
        w = gResolutionMap.value(code).first;
        h = gResolutionMap.value(code).second;
    }
    std::memset(statusBuf, 0, sizeof statusBuf);
    SetGeometry(w, h, true);
    {
        QMutexLocker lock(&pMutex);
        yv12Size = size_t(pixelCount) * 4;
        yv12Buf.reset(new unsigned char[yv12Size]());
        freshPicture = false;
    }
    convertBuf.assign(size_t(pixelCount) * 3 / 2 + 1, 0);
    initConfig();
    gate.Open();
    return true;
}

void HikIRCamera::initConfig()
{
    unsigned condition = unsigned(channel);
    // 1. thermometry mode
    NET_DVR_THERMOMETRY_MODE mode{};
    mode.dwSize = sizeof mode;
    mode.byMode = 1;
    stdConfig = NET_DVR_STD_CONFIG{&condition, sizeof condition, &mode, sizeof mode, nullptr, 0, statusBuf, sizeof statusBuf};
    if (!NET_DVR_SetSTDConfig(userId, NET_DVR_SET_THERMOMETRY_MODE, &stdConfig))
        qInfo().noquote() << QString("测温基本参数配置set failed, error code:%1").arg(NET_DVR_GetLastError());

    // 2. the basic parameters as the camera holds them
    NET_DVR_THERMOMETRY_BASICPARAM basic{};
    stdConfig = NET_DVR_STD_CONFIG{&condition, sizeof condition, nullptr, 0, &basic, sizeof basic, statusBuf, sizeof statusBuf};
    if (!NET_DVR_GetSTDConfig(userId, NET_DVR_GET_THERMOMETRY_BASICPARAM, &stdConfig))
        qDebug("测温基本参数配置 get failed, error code: %d\n", int(NET_DVR_GetLastError()));
    else
        qDebug("测温基本参数配置 get is successful!");

    // 3. changed and written back
    basic.byEnabled = 1;
    basic.byStreamOverlay = 1;
    basic.byPictureOverlay = 1;
    basic.byThermometryRange = 0;
    basic.byThermometryUnit = 0;
    basic.fEmissivity = 0.2f;
    basic.byDistanceUnit = 2;
    basic.iDistance = 28;
    basic.byReflectiveEnabled = 1;
    basic.wAlarmMode = 1;
    basic.fReflectiveTemperature = 26.0f;
    std::memset(basic.byOverlayFlags, 1, sizeof basic.byOverlayFlags);
    basic.byHighlight = 255;
    stdConfig = NET_DVR_STD_CONFIG{&condition, sizeof condition, &basic, sizeof basic, nullptr, 0, statusBuf, sizeof statusBuf};
    if (!NET_DVR_SetSTDConfig(userId, NET_DVR_SET_THERMOMETRY_BASICPARAM, &stdConfig))
        qDebug("测温基本参数配置set failed, error code: %d\n", int(NET_DVR_GetLastError()));
    else
        qDebug("测温基本参数配置set is successful!");

    // 4. thermal mode
    NET_DVR_THERMAL_MODE thermal{};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(userId, NET_DVR_GET_THERMAL_MODE, channel, &thermal, sizeof thermal, &returned);
    thermal.wMode = 2;
    NET_DVR_SetDVRConfig(userId, NET_DVR_SET_THERMAL_MODE, channel, &thermal, ownSize(thermal));
}

bool HikIRCamera::CameraStart()
{
    NET_DVR_PREVIEWINFO preview{};
    preview.lChannel = channel;
    preview.bBlocked = 1;
    realHandle = NET_DVR_RealPlay_V40(userId, &preview, RealDataCallBack, this);
    if (realHandle < 0)
        return false;
    return StartGrabThread();
}

void HikIRCamera::Unlist()
{
    QMutexLocker lock(&HikIRCameraListMutex());
    for (auto it = HikIRCameraList.begin(); it != HikIRCameraList.end();)
        it = it.value() == this ? HikIRCameraList.erase(it) : it + 1;
}

void HikIRCamera::StopStream()
{
    if (realHandle >= 0)
        NET_DVR_StopRealPlay(realHandle);
    realHandle = -1;
    if (playPort >= 0) {
        PlayM4_Stop(playPort);
        PlayM4_CloseStream(playPort);
        PlayM4_FreePort(playPort);
    }
    Unlist();
    playPort = -1;
}

void HikIRCamera::CameraStop()
{
    StopStream();
    StopGrabThread(false);
}

void HikIRCamera::CameraClose()
{
    // No callback of the stream or the player reaches the camera once it is out
    // of the port list and its gate is shut.
    Unlist();
    gate.Close();
    StopStream();
    DeleteGrabThread();
    if (userId >= 0)
        NET_DVR_Logout(userId);
    userId = -2;
    if (holdsSdk)
        ReleaseHikNetSdk();
    holdsSdk = false;
}

void HikIRCamera::CameraLost() {}

bool HikIRCamera::CameraRestart()
{
    if (hasPicture)
        lostCount = 0;
    return hasPicture;
}

bool HikIRCamera::IsCameraConnect()
{
    if (++lostCount > kLostAfterChecks) {
        hasPicture = false;
        return false;
    }
    return hasPicture;
}

void HikIRCamera::RealDataCallBack(int, unsigned type, unsigned char* data, unsigned size, void* user)
{
    if (user)
        static_cast<HikIRCamera*>(user)->OnStream(type, data, size);
}

void HikIRCamera::OnStream(unsigned type, unsigned char* data, unsigned size)
{
    CallbackGate::Pass pass(gate);
    if (!pass)
        return;
    if (type == NET_DVR_SYSHEAD && playPort < 0) {
        long port = -1;
        if (!PlayM4_GetPort(&port))
            return;
        playPort = port;
        const bool ready = size > 0 && PlayM4_SetStreamOpenMode(port, STREAME_REALTIME) &&
                           PlayM4_OpenStream(port, data, size, kPlayerPool) &&
                           PlayM4_SetDisplayCallBackEx(port, DisplayCBFunEx, this) && PlayM4_SetDisplayBuf(port, 1);
        if (!ready)
            return;
        {
            QMutexLocker lock(&HikIRCameraListMutex());
            HikIRCameraList.insert(port, this);
        }
        if (!PlayM4_Play(port, 0)) {
            qInfo() << "thermal camera player error" << PlayM4_GetLastError(port);
            Unlist();
        }
    } else if (type == NET_DVR_STREAMDATA && size > 0 && playPort != -1) {
        PlayM4_InputData(playPort, data, size);
    }
}

void HikIRCamera::DisplayCBFunEx(DISPLAY_INFO* info)
{
    if (!info)
        return;
    QMutexLocker listLock(&HikIRCameraListMutex());
    HikIRCamera* camera = HikIRCameraList.value(info->nPort, nullptr);
    if (!camera)
        return;
    // entered while the list still names the camera, so closing waits for it
    CallbackGate::Pass pass(camera->gate);
    listLock.unlock();
    if (pass)
        camera->OnPicture(*info);
}

void HikIRCamera::OnPicture(const DISPLAY_INFO& info)
{
    // a picture of another size would be converted with the wrong geometry
    if (!info.pBuf || info.nWidth != width || info.nHeight != height || info.nBufLen <= 0)
        return;
    QMutexLocker lock(&pMutex);
    std::memcpy(yv12Buf.get(), info.pBuf, std::min(size_t(info.nBufLen), yv12Size));
    hasPicture = true;
    freshPicture = true;
}

bool HikIRCamera::GrabOnce()
{
    {
        QMutexLocker lock(&pMutex);
        // only a picture that arrived since the last step is a new frame
        if (!freshPicture || !yv12Buf)
            return false;
        freshPicture = false;
        std::memcpy(convertBuf.data(), yv12Buf.get(), std::min(convertBuf.size(), yv12Size));
    }
    lostCount = 0;
    if (isColor)
        YV12_to_RGB32(convertBuf.data(), pWorkBuf.get(), width, height, false, false);
    else
        YV12_to_Gray(convertBuf.data(), pWorkBuf.get(), width, height, false, false);
    DeliverFrame(pWorkBuf.get(), size_t(frameSize));
    return true;
}

QJsonObject HikIRCamera::setOnceExposeTime(bool on)
{
    if (on)
        NET_DVR_FocusOnePush(userId, channel);
    return QJsonObject();
}

void HikIRCamera::SetSharp(int v) { SetParams(2, v); }
void HikIRCamera::SetContrast(int v) { SetParams(1, v); }

void HikIRCamera::SetParams(int which, int value)
{
    NET_DVR_IMAGE_PARAM image{};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(userId, NET_DVR_GET_IMAGE_PARAM, channel, &image, sizeof image, &returned);
    if (which == 1)
        image.byContrast = (unsigned char)value;
    else if (which == 2)
        image.bySharpness = (unsigned char)(value & 0xFF);
    image.byValid = 1;
    NET_DVR_SetDVRConfig(userId, NET_DVR_SET_IMAGE_PARAM, channel, &image, ownSize(image));
}

void HikIRCamera::SetParams(QVariant value, INTERFACE_SET_PARAMS kind)
{
    QList<ThermalRegion> regions;
    if (kind == SET_PARAMS_ROI && ReadRegionBlock(value, regions))
        SetROI(regions);
}

void HikIRCamera::SetROI(const QList<ThermalRegion>& regions)
{
    auto preset = std::make_unique<NET_DVR_THERMOMETRY_PRESETINFO>();
    NET_DVR_THERMOMETRY_COND condition{};
    condition.dwSize = sizeof condition;
    condition.dwChannel = unsigned(channel);
    condition.wPresetNo = 1;
    // the camera's present rules are the starting point
    stdConfig = NET_DVR_STD_CONFIG{&condition, sizeof condition, nullptr, 0, preset.get(), sizeof *preset, statusBuf,
                                   sizeof statusBuf};
    if (!NET_DVR_GetSTDConfig(userId, NET_DVR_GET_THERMOMETRY_PRESETINFO, &stdConfig))
        std::memset(preset.get(), 0, sizeof *preset);
    preset->dwSize = sizeof *preset;
    preset->wPresetNo = 1;

    const int distance = (gpWPara && enumIndex >= 0 && enumIndex < kMaxCamera) ? gpWPara->distance[enumIndex] : 0;
    const RuleSlotOwners owners = FillThermalRules(*preset, regions, width, height, distance);

    stdConfig = NET_DVR_STD_CONFIG{&condition, sizeof condition, preset.get(), sizeof *preset, nullptr, 0, statusBuf,
                                   sizeof statusBuf};
    if (NET_DVR_SetSTDConfig(userId, NET_DVR_SET_THERMOMETRY_PRESETINFO, &stdConfig)) {
        qDebug("预置点设置 is successful!");
        ruleOwners = owners;
    } else {
        qDebug("预置点 failed, error code: %d\n", int(NET_DVR_GetLastError()));
    }
}

void HikIRCamera::GetParams(QVariant request, QVariant& answer, INTERFACE_GET_PARAMS kind)
{
    if (kind != GET_PARAMS_TEMPERATURE)
        return;
    const QJsonObject o = request.toJsonObject();
    const int step = o.value("detect").toInt();
    const int region = o.value("funcNO").toInt();
    // a region whose slot another region took, or that got no rule, measures nothing
    const int slot = RuleSlotOf(ruleOwners, step, region);
    answer = slot < 0 ? 0 : GetTemperature(slot + 1);
}

int HikIRCamera::GetTemperature(int rule)
{
    unsigned returned = 0;
    if (!NET_DVR_GetDVRConfig(userId, NET_DVR_GET_RULE_TEMPERATURE, rule, &lastTemp, sizeof lastTemp, &returned)) {
        const unsigned error = NET_DVR_GetLastError();
        qDebug("获取温度失败, error code: %d\n", int(error));
        qInfo().noquote() << QString("获取温度失败, error code: %1\n").arg(error);
        return 0;
    }
    qInfo().noquote() << QString("result:%1 MaxValue:%2 AvageValue:%3 MinValue:%4")
                             .arg(rule)
                             .arg(double(lastTemp.fMaxTemperature))
                             .arg(double(lastTemp.fAverageTemperature))
                             .arg(double(lastTemp.fMinTemperature));
    return int(std::trunc(double(lastTemp.fAverageTemperature) * 100.0));
}

void HikIRCamera::SetExposeTime(int) {}
void HikIRCamera::SetAdjustPlus(int) {}
void HikIRCamera::SetGamma(int) {}
void HikIRCamera::SetWDR(bool) {}
void HikIRCamera::SetOnceWB() {}
void HikIRCamera::CameraSetSpeed(int) {}
void HikIRCamera::CameraChangeTrig(bool) {}
void HikIRCamera::RestoreDefaultSettings(WizardPara*, int) {}
