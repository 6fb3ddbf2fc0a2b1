#pragma once
// Records and status codes of the C-style smart-camera API (KelCameraApi.h).

#include <cstdint>

// One camera as the API's caller holds it: 292 bytes of plain layout.
struct tKelCameraDevInfo
{
    unsigned char reserved0[224];  // left as the caller gave it
    char cameraUuid[32];           // device uuid, zero-terminated when shorter than 32
    char ipAddress[32];            // dotted IPv4 address, zero-terminated
    unsigned char reserved1[4];
};
static_assert(sizeof(tKelCameraDevInfo) == 292, "camera record is 292 bytes");

// Capability record that the API hands in by pointer; nothing reads or writes it.
struct tKelCameraCapbility
{
    int reserved[16];
};

// Frame head of the API's image-processing entry; nothing reads it.
struct tKelFrameHead
{
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t size;
    uint64_t timestamp;
};

// Status codes of the API's functions.
enum KelCameraSdkStatus
{
    KELCAMERA_OK = 0,
    KELCAMERA_NO_PICTURE_LINK = -1,  // picture request while the picture link is down; unknown handle inside HandleManager
    KELCAMERA_LINK_DOWN = -2,        // the camera link the operation needs is down
    KELCAMERA_STILL_STOPPING = -3,   // play while the image thread of the last stop has not ended
    KELCAMERA_CONNECT_FAIL = -5,     // KelCameraInit could not connect the control link
    KELCAMERA_NO_HANDLE = -6,        // the handle is not registered
    KELCAMERA_NOT_ANSWERED = -12,    // a picture request that got no answer
};
