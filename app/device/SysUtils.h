#pragma once
// Small shared utilities: the operator's USB disk, the version record of the
// companion configuration, a timing helper and the frame conversions of the
// camera drivers (YV12, 3-byte to 4-byte pixels).

#include <QString>

// Finds a removable partition, mounts it on "/mnt" and returns "/mnt"; empty when none.
// In sandbox mode the folder named by MOLDMONITOR_USB_DIR stands in for the disk:
// its absolute path is returned (the mount is only recorded by the device gate).
QString FindAU();
// The removable partition blkid's output names: the first vfat/ntfs/exfat partition
// that is not on the system disk (known from an earlier ext4 line); empty when none.
QString FindAUCandidate(const QString& blkidOutput);
// True when any line of /proc/mounts mentions "/mnt".
bool FindU();
bool FindU_ByManual();

// Records "version" and "camcount" in cnt_net/config.json, keeping its other keys.
// A file that does not parse is kept aside (logged) and the two fields go into its
// last readable content ("config.json.last-readable", refreshed at every write).
void writeVersionToJson();
extern const char* kCompanionVersion;  // "17.5.0.0"

void CaclTime();

// YV12 (Y plane, then V, then U at quarter size) to grey, B-G-R and B-G-R-0 pixels.
// The fifth argument has no effect. False when a pointer is null, the frame is empty
// or narrower than 2 pixels.
bool YV12_to_Gray(unsigned char* src, unsigned char* dst, int width, int height, bool, bool flip);
bool YV12_to_RGB24(unsigned char* src, unsigned char* dst, int width, int height, bool, bool flip);
bool YV12_to_RGB32(unsigned char* src, unsigned char* dst, int width, int height, bool, bool flip);

// 3-byte pixels (s0, s1, s2) become 4-byte pixels (s2, s1, s0, 0): a camera's
// red-green-blue bytes become the frame's blue-green-red-x pixel. Nothing happens
// for a null pointer or an empty size.
void RGB2RGBA(unsigned char* dst, const unsigned char* src, int width, int height);
