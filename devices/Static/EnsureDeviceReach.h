#pragma once
// GigE camera reachability through the MVS SDK: every GigE camera the SDK finds
// in a subnet other than that of the card it was found through is moved to a
// free address of that card's /24 block; the others are checked for access.
// Nothing in the monitor runs it (a caller would, once, before opening the
// cameras); devhost --role gige-reach does.

#include "platform/mvs/MvsSdk.h"

// -1 without the local interface table; else the number of GigE devices found
// that were neither moved nor found accessible (0 with no device).
int EnsureDeviceReach();

// Sets the device's address, mask and gateway (host order) through the SDK; true
// on success. Each failing SDK step is logged with its code.
bool DoForceIp(MV_CC_DEVICE_INFO* device, unsigned int ip, unsigned int mask, unsigned int gateway);
