#pragma once
// Rules of the network-card pages as plain functions on texts and records:
// the kernel's interface list and receive counters ("/proc/net/dev"), the Wi-Fi
// scan output, the card description files, the link monitor's state, the speed
// text, the server-link state text and the ping target.

#include "network/netcards/NetCardInfo.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace NetCardRules {

// errorText of a discovery that found no card.
extern const char* const kNoCardsText;
// errorText when a described wired card is not among the kernel's interfaces.
extern const char* const kCardsChangedText;

// Interface names of "/proc/net/dev" in the file's order, without "lo".
QStringList interfaceNames(const QString& procNetDev);

// Network names (ESSID) of "iwlist <card> scan" output, in scan order, each
// once, empty names left out.
QStringList essidNames(const QString& scanOutput);

// A card object of a description file as a record: each key is taken only when
// its JSON type is the expected one; "describe_netplan" is appended to the
// description in brackets; "use", "hotname" and "passwd" are read for Wi-Fi
// cards only.
stu_netinfo cardFromJson(const QJsonObject& card);
// A record as a card object. "ispriority" is written true only for the card
// named preferredCard; "use", "hotname", "passwd" only for Wi-Fi cards.
QJsonObject cardToJson(const stu_netinfo& info, const QString& preferredCard);

struct Discovery
{
    bool found = false;   // at least one wired card
    QJsonArray cards;     // wired cards (file order), then Wi-Fi cards (file order)
    QString errorText;    // kNoCardsText, kCardsChangedText or empty
};
// Which described cards are present: a wired card the kernel lists is taken once;
// a Wi-Fi card is taken when the kernel lists it and no wired card of its name
// was taken. wifiText empty: no Wi-Fi cards.
Discovery discover(const QByteArray& wiredText, const QByteArray& wifiText, const QString& procNetDev);

// Receive speed text of a rate in bytes per second: two decimals, a blank and
// the unit B/s, KB/s or MB/s (1024 of the one below), the one form of every
// speed on the network page, the one shown before a card's first measure
// ("0.00 B/s") among them.
QString speedText(float bytesPerSecond);
// The texts a speed label must have room for: speedText never writes more than
// four digits before the point for B/s and KB/s (1024.00 at most, rounded), nor
// for MB/s up to kFastestCardBytesPerSecond. One text per unit and digit, every
// digit of it that digit, so the widest digit of any type is among them.
constexpr float kFastestCardBytesPerSecond = 1.25e9f;   // a 10 Gbit/s card at full speed
QStringList widestSpeedTexts();

// What the link monitor reads of one interface (the facts "ifconfig" shows as
// UP, BROADCAST and RUNNING).
struct LinkFlags
{
    QString name;
    bool up = false;
    bool broadcast = false;
    bool running = false;
};
// The flags of an interface from its kernel files: "flags" (hexadecimal, as in
// /sys/class/net/<name>/flags) and "operstate". Running is what the kernel
// reports as RUNNING: up, and an operational state of "up" or "unknown".
LinkFlags linkFlags(const QString& name, const QString& flagsText, const QString& operstate);
// One monitor tick: every interface that is up and can broadcast gets an entry;
// one that is not running is made inactive.
void applyLinkFlags(QMap<QString, stu_speedinfo>& speeds, const QList<LinkFlags>& flags);
// One speed sample over a window of windowSeconds: the rate of every known
// interface's receive counter, its speed text and whether it is active. A
// counter that went down (interface reset) only starts a new sample.
void applySpeedSample(QMap<QString, stu_speedinfo>& speeds, const QString& procNetDev, float windowSeconds);

// Text row of the server-link state for an isAllowSnd() result.
int linkStateRow(int allowSnd);

// Arguments of "ping" for a target typed by the operator: {"--", target} for an
// IPv4 address or a host name; empty (nothing may run) for anything else.
QStringList pingArguments(const QString& target);

} // namespace NetCardRules
