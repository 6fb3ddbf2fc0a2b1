#pragma once
// Finding a free address for a camera by ping (MVS reachability pass).

#include <QStringList>
#include <string>

// Searches block (a /24 block, last byte 0, host order) for a free address:
// host numbers start, start + 1, ..., 254, then start - 1, ..., 1 (0 and 255
// never), each asked through GigeSeams::probeFreeIp (default IsFreeIp). The first
// free one goes to *chosen; false when all are taken.
bool bChooseNoUseIp(unsigned int block, unsigned int start, unsigned int* chosen);

// Whether nothing answers a ping to ip within one second: true only when ping
// ran and printed no "ttl". A text that is no dotted address, or a ping that
// cannot start, reads as taken.
bool IsFreeIp(char const* ip);

// Runs the command line's words as a program with its arguments (no shell) and
// returns what it printed on standard output; empty when it cannot start.
std::string execCommand(char const* cmd);
// The same for a program and an argument list; *ran tells whether it started and
// ended on its own.
std::string execProgram(const QString& program, const QStringList& args, bool* ran = nullptr);
