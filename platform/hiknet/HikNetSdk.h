/*
 * Fixes the byte layouts, command numbers and error codes that pass between a caller and the
 * camera through untyped void* buffers. A caller initialises the SDK, logs in for a user id, then
 * pairs a command number with the record that belongs to it and hands over the record's address
 * and size. The compiler can't check that pairing, so the static_asserts pin the sizes and offsets
 * instead. Live view takes a separate path: a preview request yields a stream handle, and data
 * then arrives through a callback.
 */
#pragma once
// Stand-in of the Hikvision network SDK: the NET_DVR calls, records, command
// numbers and offsets the thermal camera driver uses, on simulated thermal
// cameras (platform/camsim) reached in process (no socket is opened). Calls
// return true (or a handle of 0 or more) on success; NET_DVR_GetLastError says
// why a call failed. Test controls are in HikNetSim.h.

#include <cstddef>
#include <cstdint>

// --- errors of NET_DVR_GetLastError ---
constexpr unsigned NET_DVR_NOERROR = 0;
constexpr unsigned NET_DVR_PASSWORD_ERROR = 1;
constexpr unsigned NET_DVR_NOINIT = 3;
constexpr unsigned NET_DVR_CHANNEL_ERROR = 4;
constexpr unsigned NET_DVR_NETWORK_FAIL_CONNECT = 7;
constexpr unsigned NET_DVR_PARAMETER_ERROR = 17;
constexpr unsigned NET_DVR_USERNOTEXIST = 47;

// --- stream callback data types ---
constexpr unsigned NET_DVR_SYSHEAD = 1;
// These packets go to PlayM4_InputData, while the NET_DVR_SYSHEAD packet goes to
// PlayM4_OpenStream, which refuses a packet without the header tag.
constexpr unsigned NET_DVR_STREAMDATA = 2;

// --- command numbers ---
constexpr unsigned NET_DVR_GET_DEVICECFG = 100;
constexpr unsigned NET_DVR_GET_STREAM_FORMAT = 3216;
// The get and set numbers of a setting are neighbours and share one record: 3305 and 3306 both use
// NET_DVR_THERMAL_MODE. Both are plain unsigned values, so swapping them still compiles.
constexpr unsigned NET_DVR_GET_THERMAL_MODE = 3305;
constexpr unsigned NET_DVR_SET_THERMAL_MODE = 3306;
constexpr unsigned NET_DVR_GET_IMAGE_PARAM = 3368;
constexpr unsigned NET_DVR_SET_IMAGE_PARAM = 3369;
constexpr unsigned NET_DVR_GET_THERMOMETRY_BASICPARAM = 3621;
constexpr unsigned NET_DVR_SET_THERMOMETRY_BASICPARAM = 3622;
constexpr unsigned NET_DVR_GET_THERMOMETRY_PRESETINFO = 3624;
constexpr unsigned NET_DVR_SET_THERMOMETRY_PRESETINFO = 3625;
constexpr unsigned NET_DVR_SET_THERMOMETRY_MODE = 6766;
constexpr unsigned NET_DVR_GET_RULE_TEMPERATURE = 23001;

// --- login ---
struct NET_DVR_USER_LOGIN_INFO
{
    // Room for 128 characters and the terminator. The odd length plus byUseTransport puts wPort on
    // the even offset 130, so no padding is inserted.
    char sDeviceAddress[129];
    unsigned char byUseTransport;
    unsigned short wPort;
    char sUserName[64];
    char sPassword[64];
    unsigned char byReserved[124];
};

struct NET_DVR_DEVICEINFO_V40
{
    // A text that fills all 48 bytes leaves no room for a terminator, so bound the read by the
    // array size when making a string of it.
    unsigned char sSerialNumber[48];   // the device's serial text
    unsigned char byChanNum;
    unsigned char byReserved[207];
};
static_assert(offsetof(NET_DVR_DEVICEINFO_V40, sSerialNumber) == 0, "serial first");

// --- device configuration (NET_DVR_GET_DEVICECFG, 132 bytes) ---
struct NET_DVR_DEVICECFG
{
    unsigned dwSize;
    // The reserved bytes carry the spacing: 4 + 120 puts byChanNum at 124, and the 7 bytes after
    // it complete the 132. A new field has to be carved out of them, not added beside them.
    unsigned char byReserved0[120];
    unsigned char byChanNum;   // video channels
    unsigned char byReserved1[7];
};
static_assert(sizeof(NET_DVR_DEVICECFG) == 132 && offsetof(NET_DVR_DEVICECFG, byChanNum) == 124, "device config");

// --- stream format (NET_DVR_GET_STREAM_FORMAT): condition 112 bytes, answer 116 ---
struct NET_DVR_STREAM_FORMAT_COND
{
    unsigned dwSize;   // 112
    unsigned dwKind;   // 72
    // 4 + 4 + 32 puts dwChannel at 40.
    unsigned char byReserved0[32];
    unsigned dwChannel;
    unsigned char byReserved1[68];
};
static_assert(sizeof(NET_DVR_STREAM_FORMAT_COND) == 112 && offsetof(NET_DVR_STREAM_FORMAT_COND, dwChannel) == 40,
              "stream condition");

struct NET_DVR_STREAM_FORMAT
{
    unsigned dwSize;
    unsigned char byReserved0[5];
    // In a single byte the only value above 254 is 255, so 255 acts as the escape to the wider
    // field.
    unsigned char byResolution;   // resolution code; above 254: see dwResolution
    // Runs from offset 10 to 51, so dwResolution starts at 52, a multiple of four that needs no
    // padding.
    unsigned char byReserved1[42];
    unsigned dwResolution;
    unsigned char byReserved2[60];
};
static_assert(sizeof(NET_DVR_STREAM_FORMAT) == 116 && offsetof(NET_DVR_STREAM_FORMAT, byResolution) == 9 &&
                  offsetof(NET_DVR_STREAM_FORMAT, dwResolution) == 52,
              "stream format");

// --- thermal mode (NET_DVR_GET/SET_THERMAL_MODE, 76 bytes) ---
struct NET_DVR_THERMAL_MODE
{
    unsigned dwSize;
    unsigned short wMode;
    // Starts at 6, right after the two-byte mode, and 6 + 70 gives the 76 bytes.
    unsigned char byReserved[70];
};
static_assert(sizeof(NET_DVR_THERMAL_MODE) == 76 && offsetof(NET_DVR_THERMAL_MODE, wMode) == 4, "thermal mode");

// --- image parameters (NET_DVR_GET/SET_IMAGE_PARAM, 492 bytes) ---
struct NET_DVR_IMAGE_PARAM
{
    unsigned dwSize;
    unsigned char byBrightness;
    unsigned char byContrast;
    unsigned char bySharpness;
    // Covers offsets 7 to 10 and so keeps byValid at 11.
    unsigned char byReserved0[4];
    unsigned char byValid;
    unsigned char byReserved1[480];
};
static_assert(sizeof(NET_DVR_IMAGE_PARAM) == 492 && offsetof(NET_DVR_IMAGE_PARAM, byContrast) == 5 &&
                  offsetof(NET_DVR_IMAGE_PARAM, bySharpness) == 6 && offsetof(NET_DVR_IMAGE_PARAM, byValid) == 11,
              "image parameters");

// --- thermometry mode (NET_DVR_SET_THERMOMETRY_MODE input, 68 bytes) ---
struct NET_DVR_THERMOMETRY_MODE
{
    unsigned dwSize;
    unsigned char byMode;
    unsigned char byReserved[63];
};
static_assert(sizeof(NET_DVR_THERMOMETRY_MODE) == 68, "thermometry mode");

// --- thermometry basic parameters (136 bytes) ---
struct NET_DVR_THERMOMETRY_BASICPARAM
{
    unsigned dwSize;
    unsigned char byEnabled;           // 4
    unsigned char byStreamOverlay;     // 5
    unsigned char byReserved0;
    unsigned char byPictureOverlay;    // 7
    unsigned char byThermometryRange;  // 8
    // Without these two bytes byThermometryUnit would slide from 11 to 9, yet padding would still
    // leave fEmissivity at 12 and the assertion below would hold. Check single-byte fields by
    // their offset comments, too.
    unsigned char byReserved1[2];
    unsigned char byThermometryUnit;   // 11
    float fEmissivity;                 // 12
    unsigned char byDistanceUnit;      // 16
    unsigned char byReserved2[23];
    int iDistance;                     // 40
    // Five bytes from 44 to 48. They leave byReflectiveEnabled on the odd offset 49, so that the
    // two-byte wAlarmMode falls on 50 and the float after it on 52.
    unsigned char byReserved3[5];
    unsigned char byReflectiveEnabled; // 49
    unsigned short wAlarmMode;         // 50
    float fReflectiveTemperature;      // 52
    unsigned char byReserved4[16];
    unsigned char byOverlayFlags[4];   // 72..75
    unsigned char byReserved5[8];
    unsigned char byHighlight;         // 84
    unsigned char byReserved6[51];
};
static_assert(sizeof(NET_DVR_THERMOMETRY_BASICPARAM) == 136 && offsetof(NET_DVR_THERMOMETRY_BASICPARAM, fEmissivity) == 12 &&
                  offsetof(NET_DVR_THERMOMETRY_BASICPARAM, iDistance) == 40 &&
                  offsetof(NET_DVR_THERMOMETRY_BASICPARAM, wAlarmMode) == 50 &&
                  offsetof(NET_DVR_THERMOMETRY_BASICPARAM, fReflectiveTemperature) == 52 &&
                  offsetof(NET_DVR_THERMOMETRY_BASICPARAM, byOverlayFlags) == 72 &&
                  offsetof(NET_DVR_THERMOMETRY_BASICPARAM, byHighlight) == 84,
              "thermometry basic parameters");

// --- thermometry rules of a preset (8168 bytes: 40 rules of 204) ---
constexpr int NET_DVR_MAX_THERMOMETRY_RULES = 40;
// The size must stay 204, because the rules lie back to back in the preset: the points start at
// 124 and 20 floats add 80.
struct NET_DVR_THERMOMETRY_RULE
{
    unsigned char byEnabled;           // 0
    unsigned char byRuleID;            // 1
    unsigned short wDistance;          // 2
    float fEmissivity;                 // 4
    unsigned char byDistanceUnit;      // 8
    unsigned char byReserved0[2];
    unsigned char byReflectiveEnabled; // 11
    float fReflectiveTemperature;      // 12
    unsigned char byReserved1[8];
    // Holds 31 characters and a terminator; a longer name has to be cut before it is copied in.
    char szRuleName[32];               // 24
    unsigned char byReserved2[55];
    unsigned char byRuleCalibType;     // 111: 0 point, 1 area
    float fPointX;                     // 112
    float fPointY;                     // 116
    // With two floats to a point, fPoints has room for 10 points, so a larger count must be
    // refused before the array is walked.
    unsigned dwPointNum;               // 120
    float fPoints[20];                 // 124: x, y pairs
};
static_assert(sizeof(NET_DVR_THERMOMETRY_RULE) == 204 && offsetof(NET_DVR_THERMOMETRY_RULE, fReflectiveTemperature) == 12 &&
                  offsetof(NET_DVR_THERMOMETRY_RULE, szRuleName) == 24 &&
                  offsetof(NET_DVR_THERMOMETRY_RULE, byRuleCalibType) == 111 &&
                  offsetof(NET_DVR_THERMOMETRY_RULE, fPointX) == 112 &&
                  offsetof(NET_DVR_THERMOMETRY_RULE, dwPointNum) == 120 &&
                  offsetof(NET_DVR_THERMOMETRY_RULE, fPoints) == 124,
              "thermometry rule");

struct NET_DVR_THERMOMETRY_PRESETINFO
{
    unsigned dwSize;
    unsigned short wPresetNo;
    unsigned char byReserved[2];
    // 8 + 40 * 204 gives the 8168 bytes. The record carries the whole table at once, so to change
    // one rule, read the preset, edit that entry and send everything back; otherwise the other 39
    // entries carry whatever the buffer held.
    NET_DVR_THERMOMETRY_RULE struRule[NET_DVR_MAX_THERMOMETRY_RULES];
};
static_assert(sizeof(NET_DVR_THERMOMETRY_PRESETINFO) == 8168 && offsetof(NET_DVR_THERMOMETRY_PRESETINFO, struRule) == 8,
              "thermometry preset");

struct NET_DVR_THERMOMETRY_COND
{
    unsigned dwSize;   // 72
    unsigned dwChannel;
    // Chooses the preset by number at offset 8, whereas NET_DVR_THERMOMETRY_PRESETINFO has its own
    // wPresetNo at offset 4. The two layouts are not interchangeable.
    unsigned short wPresetNo;
    unsigned char byReserved[62];
};
static_assert(sizeof(NET_DVR_THERMOMETRY_COND) == 72 && offsetof(NET_DVR_THERMOMETRY_COND, wPresetNo) == 8,
              "thermometry condition");

// --- temperature of a rule (NET_DVR_GET_RULE_TEMPERATURE, 44 bytes) ---
struct NET_DVR_RULE_TEMPERATURE
{
    float fMaxTemperature;
    float fMinTemperature;
    float fAverageTemperature;
    unsigned char byReserved[32];
};
static_assert(sizeof(NET_DVR_RULE_TEMPERATURE) == 44, "rule temperature");

// --- standard configuration request ---
struct NET_DVR_STD_CONFIG
{
    // The request only points to the caller's buffers, so they must stay alive for the whole call,
    // and each size must describe the buffer named just before it. The pointers make this layout
    // depend on the build, unlike the fixed records above.
    void* lpCondBuffer;
    unsigned dwCondSize;
    void* lpInBuffer;
    unsigned dwInSize;
    void* lpOutBuffer;
    unsigned dwOutSize;
    void* lpStatusBuffer;
    unsigned dwStatusSize;
};

// --- live view ---
struct NET_DVR_PREVIEWINFO
{
    int lChannel;
    unsigned dwStreamType;
    unsigned dwLinkMode;
    // A four-byte number, which puts bBlocked at 4 * 4 = 16. A pointer-sized handle on a 64-bit
    // build would push bBlocked to 24 and trip the assertion.
    unsigned hPlayWnd;   // 0: no window
    unsigned bBlocked;   // 16
    unsigned char byReserved[236];
};
static_assert(offsetof(NET_DVR_PREVIEWINFO, bBlocked) == 16, "preview blocking flag");

// dwDataType tells a header from picture data and has to be checked before pBuffer is used. pUser
// comes back as given to NET_DVR_RealPlay_V40, so its object must outlive the stream.
typedef void (*REALDATACALLBACK)(int lRealHandle, unsigned dwDataType, unsigned char* pBuffer, unsigned dwBufSize,
                                 void* pUser);

bool NET_DVR_Init();
bool NET_DVR_Cleanup();
// A false or negative result carries no reason by itself, so read the code here before another SDK
// call can replace it.
unsigned NET_DVR_GetLastError();
bool NET_DVR_SetLogToFile(int nLogLevel, const char* strLogDir, bool bAutoDel);
bool NET_DVR_SetLogPrint(bool bLogPrint);
bool NET_DVR_SetConnectTime(unsigned dwWaitTime, unsigned dwTryTimes);
bool NET_DVR_SetReconnect(unsigned dwInterval, bool bEnableRecon);
// Each of the 16 rows fits a dotted IPv4 text: 15 characters at the longest, plus the terminator.
bool NET_DVR_GetLocalIP(char strIP[16][16], unsigned* pValidNum, bool* pEnableBind);
bool NET_DVR_SetValidIP(unsigned dwIPIndex, bool bEnableBind);
// An id of 0 is a valid login, so test for a negative result and use -1, not 0, to mark "not
// logged in".
int NET_DVR_Login_V40(NET_DVR_USER_LOGIN_INFO* pLoginInfo, NET_DVR_DEVICEINFO_V40* lpDeviceInfo);
bool NET_DVR_Logout(int lUserID);
// lpOutBuffer must be the record that matches dwCommand, with dwOutBufferSize its sizeof; nothing
// in the types ties the two together.
bool NET_DVR_GetDVRConfig(int lUserID, unsigned dwCommand, int lChannel, void* lpOutBuffer, unsigned dwOutBufferSize,
                          unsigned* lpBytesReturned);
bool NET_DVR_SetDVRConfig(int lUserID, unsigned dwCommand, int lChannel, void* lpInBuffer, unsigned dwInBufferSize);
bool NET_DVR_GetDeviceConfig(int lUserID, unsigned dwCommand, unsigned dwCount, void* lpInBuffer, unsigned dwInBufferSize,
                             void* lpStatusList, void* lpOutBuffer, unsigned dwOutBufferSize);
bool NET_DVR_GetSTDConfig(int lUserID, unsigned dwCommand, NET_DVR_STD_CONFIG* lpConfigParam);
bool NET_DVR_SetSTDConfig(int lUserID, unsigned dwCommand, NET_DVR_STD_CONFIG* lpConfigParam);
// The result is a stream handle, a different number from lUserID. NET_DVR_StopRealPlay takes this
// handle, and here, too, 0 is valid.
int NET_DVR_RealPlay_V40(int lUserID, NET_DVR_PREVIEWINFO* lpPreviewInfo, REALDATACALLBACK fRealDataCallBack,
                         void* pUser);
bool NET_DVR_StopRealPlay(int lRealHandle);
bool NET_DVR_FocusOnePush(int lUserID, int lChannel);
