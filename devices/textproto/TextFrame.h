#pragma once
// Framing of the device text protocol that binds the configuration application
// ("A", port 10410), IO modules ("S", 10411) and smart cameras ("C", 10412):
// "<" + fields joined by ";" + ">", UTF-8, no terminator. The IO module's parser
// and the smart camera's parser read datagrams with readTextFrame.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class UDP_Core;

constexpr int kTextAppPort = 10410;
constexpr int kTextIoPort = 10411;
constexpr int kTextCameraPort = 10412;
// Longest uuid a message may carry; longer makes the message a format error.
constexpr int kTextMaxUuid = 64;

struct TextFrame
{
    QString framed;      // the text between the brackets, spaces removed
    QStringList fields;  // framed split at ";", empty parts kept; at least two
};

// Reads a datagram text (one Latin-1 character per byte): removes every space and
// one trailing carriage return, needs more than four characters between "<" and
// ">" inclusive and at least two fields. False is a format error.
bool readTextFrame(const QString& datagram, TextFrame& out);
// The datagram of the given fields.
QByteArray makeTextFrame(const QStringList& fields);
// Sends the datagram of fields through peer's send_core, once, from the local
// address that shares dstIp's subnet (none: nothing is sent), waiting timeoutMs
// for a reply; send_core's result.
int sendTextFrame(UDP_Core& peer, const QString& dstIp, int port, const QStringList& fields, int timeoutMs);

// A field read as a decimal integer ("07" is 7); text that is not a number is 0.
int readTextNumber(const QString& field);
// Eight comma-separated values, each 1 when it reads as 1 and 0 when it reads as
// another number. False (values untouched) unless there are exactly eight parts
// and every one reads as a number.
bool readSwitchValues(const QString& field, QList<int>& values);
// Eight values as "1,0,..." (the first eight of the list).
QString switchValuesText(const QList<int>& values);

// The subnet's broadcast address of an interface: its subnet address with the
// fourth part replaced by 255; empty when the subnet does not read.
QString subnetBroadcast(const QString& ip, const QString& mask);
