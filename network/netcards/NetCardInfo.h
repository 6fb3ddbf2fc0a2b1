#pragma once
// Records of the network pages: the settings of one card (its object in the
// card description files, keys named as the fields) and the link state of one
// card as the link monitor measures it.

#include <QMetaType>
#include <QString>

struct stu_netinfo
{
    bool isdhcp = false;      // address obtained automatically; false: static
    bool iswifi = false;      // wireless card
    bool ispriority = false;  // preferred card (at most one is written with true)
    QString name;             // interface name as the kernel lists it
    QString address;          // dotted IPv4 texts
    QString netmask;
    QString gateway;
    QString mac;              // hardware address, shown as read
    QString dns;
    QString status;           // written by the card script; kept, never interpreted
    QString describe;         // description shown on the card row
    bool use = true;          // Wi-Fi only: the card is enabled
    QString hotname;          // Wi-Fi only: network name to join
    QString passwd;           // Wi-Fi only: pass phrase (never logged)
};
Q_DECLARE_METATYPE(stu_netinfo)

struct stu_speedinfo
{
    bool active = false;            // running and received bytes during the last sample window
    quint64 lastbytes = 0;          // receive byte counter at the last sample
    QString speed = "0.00 B/s";     // receive speed text shown on the card row (NetCardRules::speedText(0))
    bool sampled = false;           // lastbytes was read since the link monitor was switched on
};
