#pragma once
// Test controls of the DVP stand-in. A device's vendor key: "name" (the text
// dvpOpenByName takes; default "DVP-" followed by the serial).

#include <string>

#include "platform/camsim/SimVendor.h"
#include "platform/dvp/DvpSdk.h"

namespace dvpsim {

// Devices, injected failures and the call record. Failures are looked up by
// function name; dvpEnum also by "dvpEnum <index>", so one index can fail.
camsim::SimVendor& Sim();
// Everything back to an empty simulation; open handles are closed.
void Reset();

// Ranges of gain (floating) and sharpness, contrast, gamma.
void SetGainRange(const std::string& serial, float min, float max);
void SetIntRange(const std::string& serial, const std::string& name, int min, int max);

// Frames of the device differ from its settings: another format, another size.
struct FrameOverride
{
    int format = 0;   // 0: the target format
    int width = 0;
    int height = 0;
};
void SetFrameOverride(const std::string& serial, const FrameOverride& o);

// The time between two frames of a device (default 66 ms); 0 hands out a frame at every call.
void SetFrameInterval(int ms);

// Open handles.
int OpenHandles();
// The values last set on the open handle of the device.
int TriggerSource(const std::string& serial);
bool TriggerState(const std::string& serial);
int TargetFormat(const std::string& serial);

// Calls the event callback last registered for the device, as a late SDK thread would.
void FireLastEvent(const std::string& serial, int event);

}  // namespace dvpsim
