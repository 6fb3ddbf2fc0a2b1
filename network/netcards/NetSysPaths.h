#pragma once
// Where the network pages find the system files they read and write.
//
// On the panel (MOLDMONITOR_PANEL=1) a system path is itself. Elsewhere the
// files the pages keep ("/etc/netplan/..." and "/etc/network/pyreport.txt")
// live below "<program folder>/sandbox-root/", and every write or removal is
// also recorded in the device gate's log. The kernel's files ("/proc/net/dev",
// "/sys/class/net") are only read: from below sandbox-root when that folder
// holds them (test fixtures), otherwise from the kernel.

#include <QByteArray>
#include <QString>

class NetSysPaths
{
public:
    static constexpr const char* kWiredFile = "/etc/netplan/netplan_prejson.txt";
    static constexpr const char* kWifiFile = "/etc/netplan/wifi_prejson.txt";
    static constexpr const char* kReportFile = "/etc/network/pyreport.txt";
    static constexpr const char* kProcNetDev = "/proc/net/dev";
    static constexpr const char* kSysClassNet = "/sys/class/net";

    // "<program folder>/sandbox-root" (the program folder is the working directory).
    static QString sandboxRoot();
    // Where a kept system file is read and written.
    static QString mapped(const QString& systemPath);
    // Where a kernel file or folder is read.
    static QString kernel(const QString& systemPath);

    // Replaces a kept system file as a whole (never a half-written file);
    // ownerOnly gives it mode 0600, else 0644. On the panel the bytes go through
    // the device gate. False when it could not be written.
    static bool write(const QString& systemPath, const QByteArray& data, bool ownerOnly);
    // Removes a kept system file (through the gate on the panel).
    static void remove(const QString& systemPath);
};
