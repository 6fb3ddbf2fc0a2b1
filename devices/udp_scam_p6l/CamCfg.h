#pragma once
// The camera configuration in its two outside forms, without sockets:
//
//   configuration string   (M1);(u1;192.168.1.20);(c1;192.168.1.10);(c2;192.168.1.11;c3;192.168.1.12)
//                          machine id; IO module uuid;address; main camera; sub cameras
//   ./camcfg.json          {"ps_machineid", "ps_io_uuid", "ps_io_address", "ps_main_camera_uuid",
//                           "ps_main_camera_address", "ps_sub_camera": [{"ps_sub_camera_uuid",
//                           "ps_sub_camera_address"}...]}
//
// VYN_Interaction_Manager's MakeCamCfg2Str, ParseStr2CamCfg, LoadCamCfg and
// SaveCamCfg call these.

#include <QByteArray>
#include <QString>

#include "devices/udp_scam_p6l/VYN_Procotol_Struct.h"

constexpr char kCamCfgFile[] = "./camcfg.json";

// The configuration string. The sub-camera group keeps only cells with a uuid and
// an address that is not the main camera's.
QString camCfgString(const VYN_Procotol_Struct& cfg);
// Reads a configuration string (the first "(..);(..);(..);(..)", each group
// greedy) into a fresh record assigned to out; false leaves out untouched. A cell
// group of other than two parts, or a sub-camera group of an odd count, reads as
// empty.
bool readCamCfgString(const QString& text, VYN_Procotol_Struct& out);
// What a configuration from outside must satisfy before it is kept: every uuid
// at most 64 characters, every non-empty address dotted IPv4.
bool camCfgAcceptable(const VYN_Procotol_Struct& cfg);

// The configuration of a ./camcfg.json text (values of another JSON type, and
// everything of a text that does not parse, read as empty), with ps_cfgstr set.
VYN_Procotol_Struct camCfgFromJson(const QByteArray& text);
// The file text: indented JSON with all six keys.
QByteArray camCfgJson(const VYN_Procotol_Struct& cfg);

// Reads the file at path; a missing or unreadable file gives the empty
// configuration (ps_cfgstr "();();();()").
VYN_Procotol_Struct loadCamCfgFile(const QString& path);
// Writes the file whole (beside it, then renamed over it); false when it could
// not be written.
bool saveCamCfgFile(const QString& path, const VYN_Procotol_Struct& cfg);
