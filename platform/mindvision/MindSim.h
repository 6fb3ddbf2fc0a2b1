#pragma once
// Test controls of the MindVision stand-in. A device's sensor is grey
// ("color": false) or colour.

#include <string>

#include "platform/camsim/SimVendor.h"
#include "platform/mindvision/MindSdk.h"

namespace mindsim {

// Devices, injected failures (by function name) and the call record.
camsim::SimVendor& Sim();
// Everything back to an empty simulation; open handles are closed.
void Reset();

// Ranges: "Sharpness", "Contrast", "Gamma" (capability) and "AnalogGain".
void SetRange(const std::string& serial, const std::string& name, int min, int max);

// What the device holds; "factory" values are those CameraLoadParameter(0xFF) restores.
struct Values
{
    double exposureUs = 10000.0;
    int analogGain = 16;
    int sharpness = 0;
    int contrast = 100;
    int gamma = 100;
    int frameSpeed = 1;
    int triggerMode = 0;
    unsigned ispOut = CAMERA_MEDIA_TYPE_MONO8;
    int mediaType = 0;
    int monochrome = 0;
    int aeState = 0;
    int aeTarget = 0;
    int wbMode = 1;
    int mirror[2] = {0, 0};
};
Values Current(const std::string& serial);
void SetFactory(const std::string& serial, const Values& v);
// What a one-shot automatic exposure settles at.
void SetAutoExposure(const std::string& serial, double exposureUs, int analogGain);

// Frames of another size than the resolution set.
void SetFrameSize(const std::string& serial, int width, int height);

// The time between two frames of a device (default 66 ms); 0 hands out a frame at every call.
void SetFrameInterval(int ms);

// Open handles.
int OpenHandles();
// Calls the connection callback last registered for the device, as a late SDK thread would.
void FireLastConnection(const std::string& serial, unsigned msg);

}  // namespace mindsim
