#pragma once
// Keeper of the panel computer's network cards (one per process, created on
// first use, never destroyed): which cards are present and their settings from
// the two card description files, the network-card script that applies the
// files and regenerates them, the Wi-Fi scan, and the link monitor that the
// network settings page shows (link state and receive speed per card).
//
// Everything runs on the GUI thread except the card script and the Wi-Fi scan,
// which run on the global thread pool while the caller waits in the wait dialog.
// Device commands go through the device gate; in sandbox mode the script is
// replaced by the stand-in of platform/netcard and the files live below
// sandbox-root (see NetSysPaths).

#include "network/netcards/NetCardInfo.h"
#include "network/netcards/NetCardRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;

class NetworkManager : public QObject
{
    Q_OBJECT
public:
    static NetworkManager* getInstance();

    // Card discovery: runs the card script first when the wired description file
    // is missing or force is set. True when at least one wired card was found.
    bool initnetcard(bool force);
    // The found cards as records by name (the order the page shows its rows).
    QMap<QString, stu_netinfo> readNetInfo();
    stu_netinfo json2stu(const QJsonObject& card);
    // "ispriority" is written true only for priorityCard.
    QJsonObject stu2json(const stu_netinfo& info);
    // Network names seen by card; none (and no scan) for an empty name.
    QStringList getHotPoints(const QString& card);
    // Link monitor on (ticking every periodMs) or off.
    void NDSpeed_Touch(bool on, int periodMs);
    // The card script ("python3 ./cnt_net/kelmv20_upnetcard.py", through the gate).
    void run_upnetcard();
    // The Wi-Fi scan job of scanCard.
    void run_wireless();
    // One tick of the link monitor.
    void monitorTick();

    // Auxiliary queries (no flow of the system uses them).
    QMap<QString, QString> NetInfoChk();
    bool isWifi(const QString& name);
    bool chkIPformat(const QString& text);
    bool getProcessAlive(const QString& name);

    QJsonArray netcards;
    QString errorText;
    QTimer* speedTimer = nullptr;
    QMap<QString, stu_speedinfo> speedMap;
    int tickCount = 0;
    QString scanCard;
    QStringList hotPoints;
    QString priorityCard;

    // Test hooks: where the scan output comes from (null: the gate's
    // "iwlist <card> scan"), and dropping the instance so that the next use
    // starts over in the current folder.
    using ScanSource = std::function<QByteArray(const QString& card)>;
    static void setScanSource(ScanSource source);
    static void resetInstance();

private:
    NetworkManager();
    QString readKernelFile(const QString& systemPath) const;

    int periodMs_ = 500;
};
