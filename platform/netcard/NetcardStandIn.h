#pragma once
// What the panel's network-card script leaves behind, for a machine that is not
// the panel: the wired and the Wi-Fi card description files, one card object per
// interface the kernel lists, in the files' format
//     {"netcard_info": [ {"name": ..., "mac": ..., "isdhcp": false, ...}, ... ]}
// A card already described in either file keeps its object (the settings an
// operator made); a new card gets its hardware address and its present IPv4
// address and mask. Nothing on the machine is changed: no address is set, no
// Wi-Fi network joined. The Wi-Fi file holds pass phrases and is written
// owner-only.

#include <QString>
#include <QStringList>

class NetcardStandIn
{
public:
    struct Paths
    {
        QString sysClassNet;  // the kernel's interface folder ("/sys/class/net")
        QString wiredFile;    // wired card descriptions
        QString wifiFile;     // Wi-Fi card descriptions
    };

    // cards: the kernel's interface names in its order ("lo" is never described).
    // The Wi-Fi file is written when there is a Wi-Fi card or the file exists.
    // False when a file could not be written.
    static bool regenerate(const QStringList& cards, const Paths& paths);
};
