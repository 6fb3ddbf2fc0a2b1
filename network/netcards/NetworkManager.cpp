#include "network/netcards/NetworkManager.h"

#include "app/device/DeviceGate.h"
#include "network/netcards/NetSysPaths.h"
#include "platform/netcard/NetcardStandIn.h"
#include "ui/dialogs/CComp_DiaWait.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QTimer>

namespace {
NetworkManager* gInstance = nullptr;
NetworkManager::ScanSource gScanSource;

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Output text up to the first NUL byte.
QString textOf(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLocal8Bit(zero >= 0 ? bytes.left(zero) : bytes);
}

// The link flags of every interface from the kernel's interface folder. (Qt's
// interface list reports a card without carrier as down, where "ifconfig"
// shows it up but not running.)
QList<NetCardRules::LinkFlags> interfaceFlags()
{
    QList<NetCardRules::LinkFlags> list;
    const QDir net(NetSysPaths::kernel(NetSysPaths::kSysClassNet));
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        list.append(NetCardRules::linkFlags(name, QString::fromLatin1(readFile(net.filePath(name + "/flags"))),
                                            QString::fromLatin1(readFile(net.filePath(name + "/operstate")))));
    }
    return list;
}
} // namespace

NetworkManager* NetworkManager::getInstance()
{
    if (!gInstance)
        gInstance = new NetworkManager();
    return gInstance;
}

void NetworkManager::resetInstance()
{
    delete gInstance;
    gInstance = nullptr;
}

void NetworkManager::setScanSource(ScanSource source) { gScanSource = std::move(source); }

NetworkManager::NetworkManager()
{
    initnetcard(false);
}

QString NetworkManager::readKernelFile(const QString& systemPath) const
{
    return textOf(readFile(NetSysPaths::kernel(systemPath)));
}

// ------------------------------------------------------------------ discovery

bool NetworkManager::initnetcard(bool force)
{
    errorText.clear();
    const QString wiredPath = NetSysPaths::mapped(NetSysPaths::kWiredFile);
    if (!QFileInfo::exists(wiredPath) || force) {
        CComp_DiaWait wait([this] { run_upnetcard(); }, nullptr);
        wait.exec();
        if (!QFileInfo::exists(wiredPath)) {
            errorText = NetCardRules::kNoCardsText;
            return false;
        }
    }

    const NetCardRules::Discovery found =
        NetCardRules::discover(readFile(wiredPath), readFile(NetSysPaths::mapped(NetSysPaths::kWifiFile)),
                               readKernelFile(NetSysPaths::kProcNetDev));
    netcards = found.cards;
    errorText = found.errorText;
    if (!found.found) {
        NetSysPaths::remove(NetSysPaths::kReportFile);
        qWarning() << "network cards:" << errorText;
        return false;
    }
    return true;
}

void NetworkManager::run_upnetcard()
{
    // The script may take a while (DHCP); the caller waits in the wait dialog.
    DeviceGate::runProgram("python3", {"./cnt_net/kelmv20_upnetcard.py"}, nullptr, -1);
    if (DeviceGate::panelMode())
        return;
    NetcardStandIn::Paths paths;
    paths.sysClassNet = NetSysPaths::kernel(NetSysPaths::kSysClassNet);
    paths.wiredFile = NetSysPaths::mapped(NetSysPaths::kWiredFile);
    paths.wifiFile = NetSysPaths::mapped(NetSysPaths::kWifiFile);
    if (!NetcardStandIn::regenerate(NetCardRules::interfaceNames(readKernelFile(NetSysPaths::kProcNetDev)), paths))
        qWarning() << "network cards: the stand-in could not write the description files";
}

QMap<QString, stu_netinfo> NetworkManager::readNetInfo()
{
    QMap<QString, stu_netinfo> cards;
    for (const QJsonValue& v : netcards) {
        const stu_netinfo info = json2stu(v.toObject());
        cards.insert(info.name, info);
    }
    return cards;
}

stu_netinfo NetworkManager::json2stu(const QJsonObject& card)
{
    return NetCardRules::cardFromJson(card);
}

QJsonObject NetworkManager::stu2json(const stu_netinfo& info)
{
    return NetCardRules::cardToJson(info, priorityCard);
}

// ------------------------------------------------------------------ Wi-Fi scan

QStringList NetworkManager::getHotPoints(const QString& card)
{
    hotPoints.clear();
    scanCard = card;
    if (card.isEmpty())
        return {};
    CComp_DiaWait wait([this] { run_wireless(); }, nullptr);
    wait.exec();
    return hotPoints;
}

void NetworkManager::run_wireless()
{
    QByteArray output;
    if (gScanSource)
        output = gScanSource(scanCard);
    else
        DeviceGate::runProgram("iwlist", {scanCard, "scan"}, &output, 30000);
    hotPoints = NetCardRules::essidNames(textOf(output));
}

// ------------------------------------------------------------------ link monitor

void NetworkManager::NDSpeed_Touch(bool on, int periodMs)
{
    tickCount = 0;
    delete speedTimer;
    speedTimer = nullptr;
    // a counter read before this switch opens no window: the time between is unknown
    for (stu_speedinfo& entry : speedMap)
        entry.sampled = false;
    if (!on)
        return;
    periodMs_ = periodMs > 0 ? periodMs : 500;
    speedTimer = new QTimer(this);
    connect(speedTimer, &QTimer::timeout, this, &NetworkManager::monitorTick);
    speedTimer->start(periodMs_);
}

void NetworkManager::monitorTick()
{
    NetCardRules::applyLinkFlags(speedMap, interfaceFlags());
    if (tickCount % 5 == 0) {
        // Every fifth tick: the window is five periods (2.5 s at the page's 500 ms).
        NetCardRules::applySpeedSample(speedMap, readKernelFile(NetSysPaths::kProcNetDev), 5.0f * periodMs_ / 1000.0f);
    }
    ++tickCount;
}

// ------------------------------------------------------------------ auxiliary

QMap<QString, QString> NetworkManager::NetInfoChk()
{
    QMap<QString, QString> groups;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (nic.name() == "lo" || nic.addressEntries().isEmpty())
            continue;
        QStringList parts = nic.addressEntries().first().ip().toString().split('.', Qt::SkipEmptyParts);
        if (parts.size() != 4)
            continue;
        parts.removeLast();
        groups[parts.join('.')] += nic.name() + ";";
    }
    return groups;
}

bool NetworkManager::isWifi(const QString& name)
{
    if (name.isEmpty())
        return false;
    return NetCardRules::interfaceNames(readKernelFile(NetSysPaths::kProcNetDev)).contains(name)
           && QFileInfo(NetSysPaths::kernel(QString(NetSysPaths::kSysClassNet) + "/" + name + "/wireless")).isDir();
}

bool NetworkManager::chkIPformat(const QString& text)
{
    return !text.isEmpty() && QHostAddress().setAddress(text);
}

bool NetworkManager::getProcessAlive(const QString& name)
{
    // "ps -aux" lines that mention the name (no shell, so no grep line of our own).
    QProcess ps;
    ps.setProcessChannelMode(QProcess::MergedChannels);
    ps.start("ps", {"-aux"});
    if (!ps.waitForStarted(30000))
        return false;
    ps.waitForFinished(30000);
    const QStringList lines = textOf(ps.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains(name))
            return true;
    }
    return false;
}
