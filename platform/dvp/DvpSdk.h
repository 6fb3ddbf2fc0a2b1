#pragma once
// Stand-in of the Do3think DVP camera SDK: the calls, records and constants the
// monitor uses, on simulated devices (platform/camsim). Every call returns
// DVP_STATUS_OK (1) on success. Test controls are in DvpSim.h.

#include <cstddef>
#include <cstdint>

typedef int dvpStatus;
typedef uint32_t dvpUint32;
typedef uint32_t dvpHandle;

constexpr dvpStatus DVP_STATUS_OK = 1;
constexpr dvpStatus DVP_STATUS_FAILED = 0;
constexpr dvpStatus DVP_STATUS_INVALID_HANDLE = -6;
constexpr dvpStatus DVP_STATUS_NOT_FOUND = -8;
constexpr dvpStatus DVP_STATUS_BUSY = -9;
constexpr dvpStatus DVP_STATUS_NOT_STARTED = -12;
constexpr dvpStatus DVP_STATUS_TIME_OUT = -1001;
constexpr dvpStatus DVP_STATUS_IO_ERROR = -1002;

// Camera information of dvpEnum: the name dvpOpenByName takes and the serial.
struct dvpCameraInfo
{
    char Reserved0[640];
    char FriendlyName[64];
    char Reserved1[384];
    char SerialNumber[64];
    char Reserved2[64];
};
static_assert(sizeof(dvpCameraInfo) == 1216, "camera information record");
static_assert(offsetof(dvpCameraInfo, FriendlyName) == 640, "name text");
static_assert(offsetof(dvpCameraInfo, SerialNumber) == 1088, "serial text");

constexpr int DVP_OPEN_NORMAL = 1;

// Stream states of dvpGetStreamState.
constexpr int DVP_STREAM_STOPPED = 0;
constexpr int DVP_STREAM_PAUSED = 1;
constexpr int DVP_STREAM_STARTED = 2;

// Target (output) formats.
constexpr int DVP_FORMAT_RGB24 = 10;   // bytes red, green, blue
constexpr int DVP_FORMAT_MONO8 = 30;

// Events of dvpRegisterEventCallback.
constexpr int DVP_EVENT_DISCONNECTED = 7;

struct dvpFrame
{
    int format;   // the frame's format (a target format)
    int reserved;
    dvpUint32 uWidth;
    dvpUint32 uHeight;
    dvpUint32 uBytes;   // bytes of frame data
    uint64_t uFrameID;
};

struct dvpRegion
{
    int X;
    int Y;
    int W;
    int H;
};

struct dvpFloatDescr
{
    float fMin;
    float fMax;
    float fDefault;
    float fStep;
};

struct dvpInt32Descr
{
    int iMin;
    int iMax;
    int iDefault;
    int iStep;
};

typedef int (*dvpEventCallback)(dvpHandle handle, int event, void* pContext, int param);

dvpStatus dvpRefresh(dvpUint32* pCount);
dvpStatus dvpEnum(dvpUint32 index, dvpCameraInfo* pCameraInfo);
dvpStatus dvpOpenByName(const char* friendlyName, int mode, dvpHandle* pHandle);
dvpStatus dvpIsValid(dvpHandle handle, bool* pIsValid);
dvpStatus dvpGetStreamState(dvpHandle handle, int* pState);
dvpStatus dvpStart(dvpHandle handle);
dvpStatus dvpStop(dvpHandle handle);
dvpStatus dvpClose(dvpHandle handle);

dvpStatus dvpSetExposure(dvpHandle handle, double fExposure);
dvpStatus dvpGetAnalogGainDescr(dvpHandle handle, dvpFloatDescr* pDescr);
dvpStatus dvpSetAnalogGain(dvpHandle handle, float fGain);
dvpStatus dvpGetSharpnessDescr(dvpHandle handle, dvpInt32Descr* pDescr);
dvpStatus dvpSetSharpness(dvpHandle handle, int value);
dvpStatus dvpGetContrastDescr(dvpHandle handle, dvpInt32Descr* pDescr);
dvpStatus dvpSetContrast(dvpHandle handle, int value);
dvpStatus dvpGetGammaDescr(dvpHandle handle, dvpInt32Descr* pDescr);
dvpStatus dvpSetGamma(dvpHandle handle, int value);
dvpStatus dvpSetGammaState(dvpHandle handle, bool state);
dvpStatus dvpSetContrastState(dvpHandle handle, bool state);
dvpStatus dvpSetSharpnessState(dvpHandle handle, bool state);
dvpStatus dvpSetConfigString(dvpHandle handle, const char* name, const char* value);
dvpStatus dvpSetTriggerState(dvpHandle handle, bool state);
dvpStatus dvpSetTriggerSource(dvpHandle handle, int source);
dvpStatus dvpSetTargetFormat(dvpHandle handle, int format);
dvpStatus dvpSetAeOperation(dvpHandle handle, int operation);
dvpStatus dvpGetRoi(dvpHandle handle, dvpRegion* pRoi);
dvpStatus dvpSetLinkTimeout(dvpHandle handle, dvpUint32 timeoutMs);
dvpStatus dvpRegisterEventCallback(dvpHandle handle, dvpEventCallback proc, int event, void* pContext);
// The frame data stays valid until the next dvpGetFrame or dvpClose of the handle.
dvpStatus dvpGetFrame(dvpHandle handle, dvpFrame* pFrame, void** pBuffer, dvpUint32 timeoutMs);
