/*
 * Declares a C-style camera interface in which a handle stands for an opened device and each call
 * answers with a status code, so results travel through pointer parameters. A record from
 * CameraEnumerateDevice goes to CameraInit, which writes the handle that the remaining calls take
 * until CameraUnInit. Frames are pulled by the caller: CameraGetImageBuffer yields a raw buffer
 * and its head, CameraImageProcess turns them into the output format, and CameraReleaseImageBuffer
 * gives the buffer back. Connection changes arrive the other way, through a registered callback.
 */
#pragma once
// Stand-in of the MindVision camera SDK: the calls, records and constants the
// monitor uses, on simulated devices (platform/camsim). Calls return
// CAMERA_STATUS_SUCCESS (0) or a negative code. Test controls are in MindSim.h.

#include <cstddef>

typedef int CameraSdkStatus;
typedef int CameraHandle;

constexpr CameraSdkStatus CAMERA_STATUS_SUCCESS = 0;
constexpr CameraSdkStatus CAMERA_STATUS_FAILED = -1;
constexpr CameraSdkStatus CAMERA_STATUS_INVALID_HANDLE = -6;
constexpr CameraSdkStatus CAMERA_STATUS_TIME_OUT = -12;
constexpr CameraSdkStatus CAMERA_STATUS_NO_DEVICE_FOUND = -16;
constexpr CameraSdkStatus CAMERA_STATUS_DEVICE_IS_OPENED = -18;
constexpr CameraSdkStatus CAMERA_STATUS_NOT_PLAYING = -22;
constexpr CameraSdkStatus CAMERA_STATUS_DEVICE_LOST = -37;

// Pixel formats (image processor output and raw frames).
constexpr unsigned CAMERA_MEDIA_TYPE_MONO8 = 0x01080001;
constexpr unsigned CAMERA_MEDIA_TYPE_BAYRG8 = 0x01080009;
constexpr unsigned CAMERA_MEDIA_TYPE_RGB8 = 0x02180014;   // bytes red, green, blue

constexpr int CAMERA_RESOLUTION_CUSTOM = 0xFF;
// Has the same number as CAMERA_RESOLUTION_CUSTOM, but one is a parameter team and the other a
// resolution index, so they are not interchangeable.
constexpr int PARAMETER_TEAM_DEFAULT = 0xFF;   // factory parameters of CameraLoadParameter

// Connection messages.
constexpr unsigned CAMERA_CONNECTION_LOST = 0;
constexpr unsigned CAMERA_CONNECTION_BACK = 1;

// Trigger modes.
constexpr int CAMERA_TRIGGER_CONTINUOUS = 0;
constexpr int CAMERA_TRIGGER_HARDWARE = 2;

// Device record of CameraEnumerateDevice.
struct tSdkCameraDevInfo
{
    char acReserved[224];
    char acSn[32];
    unsigned uInstance;
};
// 224 + 32 + 4 bytes make 260 without padding, because 256 is already a multiple of 4. A field
// added or resized stops the build here.
static_assert(sizeof(tSdkCameraDevInfo) == 260, "device record");
static_assert(offsetof(tSdkCameraDevInfo, acSn) == 224, "serial text");

struct tSdkRange
{
    int iMin;
    int iMax;
};

struct tSdkCameraCapbility
{
    int iMaxWidth;
    int iMaxHeight;
    int bMonoSensor;   // 1: the sensor sees grey only
    tSdkRange sSharpnessRange;
    tSdkRange sContrastRange;
    tSdkRange sGammaRange;
};

struct tSdkImageResolution
{
    int iIndex;   // CAMERA_RESOLUTION_CUSTOM for the values below
    int iHOffsetFOV;
    int iVOffsetFOV;
    int iWidthFOV;
    int iHeightFOV;
    int iWidth;
    int iHeight;
};

// Travels with its buffer from CameraGetImageBuffer to CameraImageProcess, so a head must not be
// paired with the pixels of another frame.
struct tSdkFrameHead
{
    unsigned uiMediaType;   // raw format
    unsigned uBytes;
    int iWidth;
    int iHeight;
};

// pContext brings back the pointer given at registration, as a plain function pointer carries no
// object. The call can come late from an SDK thread, so the object behind pContext must live long
// enough for that.
typedef void (*CAMERA_CONNECTION_STATUS_CALLBACK)(CameraHandle hCamera, unsigned msg, unsigned param, void* pContext);

CameraSdkStatus CameraEnumerateDevice(tSdkCameraDevInfo* pCameraList, int* piNums);
CameraSdkStatus CameraInit(tSdkCameraDevInfo* pCameraInfo, int emParamLoadMode, int emTeam, CameraHandle* pCameraHandle);
CameraSdkStatus CameraUnInit(CameraHandle hCamera);
CameraSdkStatus CameraGetCapability(CameraHandle hCamera, tSdkCameraCapbility* pCapability);
CameraSdkStatus CameraGetImageResolution(CameraHandle hCamera, tSdkImageResolution* pResolution);
CameraSdkStatus CameraSetImageResolution(CameraHandle hCamera, tSdkImageResolution* pResolution);
CameraSdkStatus CameraSetIspOutFormat(CameraHandle hCamera, unsigned uFormat);
CameraSdkStatus CameraSetMonochrome(CameraHandle hCamera, int bEnable);
CameraSdkStatus CameraSetMediaType(CameraHandle hCamera, int iMediaType);
CameraSdkStatus CameraSetConnectionStatusCallback(CameraHandle hCamera, CAMERA_CONNECTION_STATUS_CALLBACK pCallBack,
                                                  void* pContext);
CameraSdkStatus CameraCommonCall(CameraHandle hCamera, const char* pszCall, char* pszResult, unsigned uResultBufSize);
CameraSdkStatus CameraPlay(CameraHandle hCamera);
CameraSdkStatus CameraStop(CameraHandle hCamera);

CameraSdkStatus CameraSetAeState(CameraHandle hCamera, int bAeState);
CameraSdkStatus CameraSetAeTarget(CameraHandle hCamera, int iAeTarget);
CameraSdkStatus CameraSetAeExposureRange(CameraHandle hCamera, double fMinExposureTime, double fMaxExposureTime);
CameraSdkStatus CameraSetAntiFlick(CameraHandle hCamera, int bEnable);
// In microseconds: 10000.0 is 10 ms.
CameraSdkStatus CameraSetExposureTime(CameraHandle hCamera, double fExposureTime);
CameraSdkStatus CameraGetExposureTime(CameraHandle hCamera, double* pfExposureTime);
CameraSdkStatus CameraGetAeAnalogGainRange(CameraHandle hCamera, int* piMin, int* piMax);
CameraSdkStatus CameraSetAnalogGain(CameraHandle hCamera, int iAnalogGain);
CameraSdkStatus CameraGetAnalogGain(CameraHandle hCamera, int* piAnalogGain);
CameraSdkStatus CameraSetSharpness(CameraHandle hCamera, int iSharpness);
CameraSdkStatus CameraGetSharpness(CameraHandle hCamera, int* piSharpness);
CameraSdkStatus CameraSetContrast(CameraHandle hCamera, int iContrast);
CameraSdkStatus CameraGetContrast(CameraHandle hCamera, int* piContrast);
CameraSdkStatus CameraSetGamma(CameraHandle hCamera, int iGamma);
CameraSdkStatus CameraGetGamma(CameraHandle hCamera, int* piGamma);
CameraSdkStatus CameraSetOnceWB(CameraHandle hCamera);
CameraSdkStatus CameraSetWbMode(CameraHandle hCamera, int bAuto);
CameraSdkStatus CameraSetFrameSpeed(CameraHandle hCamera, int iFrameSpeed);
CameraSdkStatus CameraSetTriggerMode(CameraHandle hCamera, int iModeSel);
// PARAMETER_TEAM_DEFAULT brings the factory values back over the current ones, so load parameters
// before making settings that should last.
CameraSdkStatus CameraLoadParameter(CameraHandle hCamera, int iTeam);
CameraSdkStatus CameraSetMirror(CameraHandle hCamera, int iDir, int bEnable);

// The raw frame stays valid until CameraReleaseImageBuffer.
CameraSdkStatus CameraGetImageBuffer(CameraHandle hCamera, tSdkFrameHead* pFrameInfo, unsigned char** pbyBuffer,
                                     unsigned wTimes);
// Turns a raw frame into the output format; pbyOut holds width x height x 3 bytes.
CameraSdkStatus CameraImageProcess(CameraHandle hCamera, unsigned char* pbyIn, unsigned char* pbyOut,
                                   tSdkFrameHead* pFrInfo);
// Last step for a frame: pbyBuffer is the raw pointer from CameraGetImageBuffer, not the processed
// output, and must not be read afterwards.
CameraSdkStatus CameraReleaseImageBuffer(CameraHandle hCamera, unsigned char* pbyBuffer);
