#pragma once
// Where the version download page finds the update server: a deployment
// setting of the program folder, "update.ini":
//     [update]
//     host=192.168.1.100
// gives the listing "http://192.168.1.100:10440/rorazir/". Without a host there
// is no listing. MOLDMONITOR_UPDATE_URL, when set, replaces the whole base URL
// (tests and the demonstration point it at a loopback server).

#include <QString>

class UpdateSource
{
public:
    static constexpr int kPort = 10440;
    static constexpr const char* kPath = "/rorazir/";

    // "<program folder>/update.ini"
    static QString settingsFile();
    // The listing's base URL ending in "/", or empty when no server is set.
    static QString baseUrl();
};
