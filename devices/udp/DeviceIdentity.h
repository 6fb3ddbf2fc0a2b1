#pragma once
// The device uuid: the short text that names this machine to its UDP peers.
// Taken from the board serial in /proc/cpuinfo, else from the UUID of the last
// ext4 file system that blkid lists, else the time of the call in milliseconds.

#include <QString>
#include <functional>

QString getuuid();
// Runs blkid (as a program, no shell) and gives the UUID of the last ext4 file
// system it lists, or an empty text.
void udp_genarateSystemID(QString& out);

// The rules of getuuid on given sources (what getuuid reads), for the tests.
// systemId is asked only when cpuinfo names no serial (udp_genarateSystemID).
QString uuidFromSources(qint64 nowMs, bool cpuinfoExists, const QString& cpuinfo,
                        const std::function<QString()>& systemId);
// The UUID of the last ext4 line of a blkid listing, or empty.
QString ext4UuidFromBlkid(const QString& blkidOutput);
