#pragma once
// Address and interface helpers of the UDP peers: reading one interface's IPv4
// settings, MAC and address conversions, dotted-address arithmetic and the
// random source port of a sending socket.

#include <QString>

// Reads address, netmask, default gateway and MAC of interface ifname into the
// four buffers (each at least 20 characters). 0 success; -1 no socket; -2 MAC not
// readable; -4 address not readable; -5 netmask not readable; -6 routing table not
// readable; -7 no socket for the route change; -8 route change refused.
// Without any default route it installs one via this interface's own address
// (a network action: done only where DeviceGate allows it, else recorded) and
// reports that address as the gateway.
int GetIfAddr(const char* ifname, char* ip, char* mask, char* gateway, char* mac);

// The gateway of the first default route of a /proc/net/route text (hex fields),
// as a network-order address; false when the table has none.
bool defaultRouteGateway(const QByteArray& routeTable, unsigned int* gateway);

QString ethaddr2string(const unsigned char* mac);
// Writes out only when the text has exactly six ":"-separated groups; returns 0.
int string2ethaddr(const QString& text, unsigned char* out);
QString nint2string(unsigned int addr);
// Network-order address; text that is not an address gives 0xFFFFFFFF.
unsigned int string2nint(const QString& text);
// Replaces the fourth dotted part; false (ip unchanged) unless ip has four parts.
bool setIPLast(QString& ip, int last);
// ip AND mask part by part as dotted text; empty unless both are four decimal parts.
QString getSubNet(const QString& ip, const QString& mask);
// A source port of 10001..65535 outside 10410..10419 (the text protocol's ports).
unsigned short RandPort();
int set_socket_nonblock(int fd);

// True for exactly four dotted decimal parts 0..255 (what the peers accept as an address).
bool isDottedIPv4(const QString& text);
