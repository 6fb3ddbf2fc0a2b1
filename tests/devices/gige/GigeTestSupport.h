#pragma once
// Small helpers of the GigE address repair tests: bytes from hex text, device
// records, and the waits of the raw GVCP engine shortened for tests.

#include <QByteArray>
#include <string>
#include <vector>

#include "devices/Static/GevGvcp.h"
#include "devices/Static/GigeSeams.h"

namespace gigetest {

// "42 11 00 02" -> bytes; "*N" stands for N zero bytes.
std::vector<unsigned char> hexBytes(const std::string& text);
std::string hexText(const std::vector<unsigned char>& bytes);

// A discovery acknowledgement as a camera sends it.
gvcp_discovery_ack_s camera(const char* mac, const char* ip, const char* mask, const char* info,
                            const char* model = "MV-CA013", const char* serial = "SN1");

// A local address with the MAC 02:6d:6d:00:0a:09.
LocalAddress card(const char* name, const char* ip, const char* mask);

// Waits short enough that an unanswered exchange takes about a second.
GevWaits shortWaits();

// Four address bytes of a dotted text.
std::vector<unsigned char> addr(const char* dotted);

}  // namespace gigetest
