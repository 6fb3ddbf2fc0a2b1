#pragma once
// Test controls of the MVS stand-in.
//
// A device's vendor keys (file or DeviceSetup::extra): "manufacturer" (default
// "Hikvision"), "model", "transport" ("gige", default, or "usb"), and for GigE
// devices "address", "mask", "gateway", "card_address" (dotted texts; defaults
// 192.168.1.64/255.255.255.0, gateway 0.0.0.0, card 192.168.1.1), "accessible"
// (default true) and "trigger" (a file or named pipe: in trigger mode on line 0
// the device sends one frame per line written to it, see camsim/TriggerLine.h).

#include <string>

#include "platform/camsim/SimVendor.h"
#include "platform/mvs/MvsSdk.h"

namespace mvssim {

// Devices, injected failures (by function name) and the call record.
camsim::SimVendor& Sim();
// Everything back to an empty simulation; open handles are closed.
void Reset();

// Whether MV_CC_IsDeviceAccessible may report the device (it never does while
// another handle has it open).
void SetAccessible(const std::string& serial, bool accessible);
// The device as its GigE record stands now (addresses after a force-IP).
MV_GIGE_DEVICE_INFO GigEInfo(const std::string& serial);

// Feature values: the current ones and those of user set 0 (loaded by "UserSetLoad").
void SetFloat(const std::string& serial, const std::string& name, float cur, float min, float max);
void SetInt(const std::string& serial, const std::string& name, unsigned cur, unsigned min, unsigned max);
void SetUserSetInt(const std::string& serial, const std::string& name, unsigned value);
MVCC_FLOATVALUE Float(const std::string& serial, const std::string& name);
MVCC_INTVALUE Int(const std::string& serial, const std::string& name);
unsigned Enum(const std::string& serial, const std::string& name);

// Frames of the device differ from its settings: another size, another pixel
// type, or frame data `shortBy` bytes shorter than the frame. Zeros keep a value.
struct FrameOverride
{
    int width = 0;
    int height = 0;
    unsigned pixelType = 0;
    unsigned shortBy = 0;
};
void SetFrameOverride(const std::string& serial, const FrameOverride& o);

// With auto delivery off (default on) a grabbing device sends frames only through DeliverFrame.
void SetAutoDelivery(bool on);
// One frame of a grabbing device to its image callback, on the calling thread.
bool DeliverFrame(const std::string& serial);
// Calls the callbacks last registered for the device, as an SDK thread that is
// late would, whether or not a handle is still open: one frame to the image
// callback (when image) and the exception message (when msg is not 0).
void FireLastCallbacks(const std::string& serial, bool image, unsigned msg);

// Handles created and not yet destroyed.
int LiveHandles();

}  // namespace mvssim
