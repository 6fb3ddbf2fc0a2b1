#pragma once
// Test controls of the network SDK and player stand-ins. A thermal camera's
// vendor keys: "address" (its address text, default "192.168.1.64"),
// "password" (the login password it accepts; without it any non-empty one),
// "channels" (1 or 2), "resolution_code" (what the stream format reports,
// default the code of the device's size, or 255 with the wide code below),
// "resolution_code_wide".

#include <string>
#include <vector>

#include "platform/camsim/SimVendor.h"
#include "platform/hiknet/HikNetSdk.h"

namespace hiknetsim {

// Devices, injected failures (by function name) and the call record (the
// password of a login is never recorded).
camsim::SimVendor& Sim();
// Everything back to an empty simulation: streams and players stopped, sessions
// gone, the SDK not initialised, local addresses from this machine.
void Reset();

// The addresses NET_DVR_GetLocalIP lists (at most 16).
void SetLocalAddresses(const std::vector<std::string>& addresses);

// What the stream format answer of the device holds.
void SetResolutionAnswer(const std::string& serial, unsigned char code, unsigned wideCode);
// The temperatures the device measures for rule number n (1..40).
void SetRuleTemperature(const std::string& serial, int rule, float max, float min, float average);

// The records the device holds now.
NET_DVR_THERMOMETRY_PRESETINFO PresetRecord(const std::string& serial);
NET_DVR_THERMOMETRY_BASICPARAM BasicParam(const std::string& serial);
NET_DVR_IMAGE_PARAM ImageParam(const std::string& serial);
NET_DVR_THERMAL_MODE ThermalMode(const std::string& serial);

// The SDK is initialised (NET_DVR_Init without NET_DVR_Cleanup since).
bool Initialised();
int Sessions();
int Streams();
int OpenPorts();

// With auto delivery off (default on) streams send only through SendPicture.
void SetAutoDelivery(bool on);
// One picture of the device's open stream, through the stream callback (the
// header first if it was not sent), on the calling thread.
bool SendPicture(const std::string& serial);
// Calls the stream callback last given for the device, as a late SDK thread would.
void FireLastStreamCallback(const std::string& serial);
// Calls the display callback of every port that ever had one, as a late player thread would.
void FireLastDisplayCallbacks();

}  // namespace hiknetsim
