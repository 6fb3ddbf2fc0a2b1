#pragma once
// Stand-in of the Hikvision MVS camera SDK: the calls, records and constants the
// monitor uses, on simulated devices (platform/camsim). Calls return MV_OK (0) or
// one of the error codes below. Test controls are in MvsSim.h.

#include <cstddef>
#include <cstdint>

// --- results ---
constexpr int MV_OK = 0;
constexpr int MV_E_HANDLE = int(0x80000000u);         // no such handle
constexpr int MV_E_SUPPORT = int(0x80000001u);        // unknown feature or value
constexpr int MV_E_PARAMETER = int(0x80000004u);      // bad argument, value out of range, buffer too small
constexpr int MV_E_CALLORDER = int(0x80000003u);      // device not open
constexpr int MV_E_NODATA = int(0x80000006u);
constexpr int MV_E_ACCESS_DENIED = int(0x80000203u);  // opened elsewhere
constexpr int MV_E_NETER = int(0x80000206u);          // device not reachable

// --- transport layers (masks of MV_CC_EnumDevices) ---
constexpr unsigned int MV_GIGE_DEVICE = 0x1;
constexpr unsigned int MV_USB_DEVICE = 0x4;

constexpr unsigned int MV_ACCESS_Exclusive = 1;
constexpr unsigned int MV_EXCEPTION_DEV_DISCONNECT = 0x8001;

// --- pixel types ---
constexpr unsigned int MV_PIXEL_MONO8 = 0x01080001;
constexpr unsigned int MV_PIXEL_BAYER_RG8 = 0x01080009;
constexpr unsigned int MV_PIXEL_RGB8_PACKED = 0x02180014;   // bytes red, green, blue

// --- device records ---
// A GigE device; addresses in host byte order.
struct MV_GIGE_DEVICE_INFO
{
    unsigned int nCurrentIp;
    unsigned int nCurrentSubNetMask;
    unsigned int nDefultGateWay;
    unsigned char chManufacturerName[32];
    unsigned char chModelName[32];
    unsigned char chSerialNumber[16];
    unsigned int nNetExport;   // address of the local network card that found the device
    unsigned int nReserved[4];
};
static_assert(sizeof(MV_GIGE_DEVICE_INFO) == 112, "GigE record");
static_assert(offsetof(MV_GIGE_DEVICE_INFO, chSerialNumber) == 76, "GigE serial");

// A USB3 Vision device.
struct MV_USB3_DEVICE_INFO
{
    unsigned char chDeviceGUID[64];
    unsigned char chVendorName[64];
    unsigned char chManufacturerName[64];
    unsigned char chSerialNumber[64];
};
static_assert(sizeof(MV_USB3_DEVICE_INFO) == 256, "USB record");

struct MV_CC_DEVICE_INFO
{
    unsigned int nTLayerType;   // MV_GIGE_DEVICE or MV_USB_DEVICE
    union {
        MV_GIGE_DEVICE_INFO stGigEInfo;
        MV_USB3_DEVICE_INFO stUsb3VInfo;
    } SpecialInfo;
};

constexpr int MV_MAX_DEVICE_NUM = 256;
struct MV_CC_DEVICE_INFO_LIST
{
    unsigned int nDeviceNum;
    MV_CC_DEVICE_INFO* pDeviceInfo[MV_MAX_DEVICE_NUM];
};

// --- frames ---
struct MV_FRAME_OUT_INFO_EX
{
    unsigned short nWidth;
    unsigned short nHeight;
    unsigned int enPixelType;
    unsigned int nFrameNum;
    unsigned int nFrameLen;   // bytes of frame data
};

struct MV_CC_PIXEL_CONVERT_PARAM
{
    unsigned short nWidth;
    unsigned short nHeight;
    unsigned int enSrcPixelType;
    unsigned char* pSrcData;
    unsigned int nSrcDataLen;
    unsigned int enDstPixelType;   // only MV_PIXEL_RGB8_PACKED
    unsigned char* pDstBuffer;
    unsigned int nDstLen;          // out: bytes written
    unsigned int nDstBufferSize;
};

// --- feature values ---
struct MVCC_FLOATVALUE
{
    float fCurValue;
    float fMax;
    float fMin;
};
struct MVCC_INTVALUE
{
    unsigned int nCurValue;
    unsigned int nMax;
    unsigned int nMin;
    unsigned int nInc;
};

typedef void (*MvImageCallBack)(unsigned char* pData, MV_FRAME_OUT_INFO_EX* pFrameInfo, void* pUser);
typedef void (*MvExceptionCallBack)(unsigned int nMsgType, void* pUser);

// --- calls ---
int MV_CC_EnumDevices(unsigned int nTLayerType, MV_CC_DEVICE_INFO_LIST* pstDevList);
bool MV_CC_IsDeviceAccessible(MV_CC_DEVICE_INFO* pstDevInfo, unsigned int nAccessMode);
int MV_CC_CreateHandle(void** handle, const MV_CC_DEVICE_INFO* pstDevInfo);
int MV_CC_DestroyHandle(void* handle);
int MV_CC_OpenDevice(void* handle, unsigned int nAccessMode, unsigned short nSwitchoverKey);
int MV_CC_CloseDevice(void* handle);
int MV_CC_StartGrabbing(void* handle);
int MV_CC_StopGrabbing(void* handle);
int MV_CC_RegisterImageCallBack(void* handle, MvImageCallBack cb, void* pUser);
int MV_CC_RegisterExceptionCallBack(void* handle, MvExceptionCallBack cb, void* pUser);

int MV_CC_GetIntValue(void* handle, const char* strKey, MVCC_INTVALUE* pIntValue);
int MV_CC_SetIntValue(void* handle, const char* strKey, unsigned int nValue);
int MV_CC_GetFloatValue(void* handle, const char* strKey, MVCC_FLOATVALUE* pFloatValue);
int MV_CC_SetFloatValue(void* handle, const char* strKey, float fValue);
int MV_CC_SetEnumValue(void* handle, const char* strKey, unsigned int nValue);
int MV_CC_SetBoolValue(void* handle, const char* strKey, bool bValue);
int MV_CC_SetCommandValue(void* handle, const char* strKey);
int MV_CC_GetGain(void* handle, MVCC_FLOATVALUE* pstValue);
int MV_CC_GetGamma(void* handle, MVCC_FLOATVALUE* pstValue);
int MV_CC_GetSharpness(void* handle, MVCC_INTVALUE* pstValue);

int MV_CC_ConvertPixelType(void* handle, MV_CC_PIXEL_CONVERT_PARAM* pstCvtParam);

int MV_GIGE_ForceIpEx(void* handle, unsigned int nIP, unsigned int nSubNetMask, unsigned int nDefaultGateWay);
