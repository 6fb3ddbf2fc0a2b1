#pragma once
// Common ground of the network page tests: a temporary program folder in
// sandbox mode whose sandbox-root holds a fixture kernel ("/proc/net/dev" and
// "/sys/class/net") and, when a test writes them, the card description files;
// the text table; a fresh card manager; a server link with networking off; and
// a script of answers to the modal dialogs the pages open.

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "network/ORV_NETMN.h"
#include "network/netcards/NetSysPaths.h"
#include "network/netcards/NetworkManager.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace netpages {

using testsupport::settle;
using testsupport::waitUntil;

// Four cards (eth0 wired and running, eth1 wired, wlan0 Wi-Fi) and the loopback.
inline const char* kProcNetDev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier "
    "compressed\n"
    "    lo:  123456     100    0    0    0     0          0         0   123456     100    0    0    0     0       0 "
    "         0\n"
    "  eth0: 5000000    4000    0    0    0     0          0         0   100000     900    0    0    0     0       0 "
    "         0\n"
    "  eth1:       0       0    0    0    0     0          0         0        0       0    0    0    0     0       0 "
    "         0\n"
    " wlan0:  200000     300    0    0    0     0          0         0     5000      40    0    0    0     0       0 "
    "         0\n";

// Answers the dialogs a page runs with exec(), in order: each step waits for
// such a dialog of its type (and predicate) and acts on it. Other dialogs (the
// wait dialog) are left alone. A dialog run with exec() may be a window or a
// child widget of the page, so every shown dialog marked modal is a candidate.
class DialogScript : public QObject
{
public:
    DialogScript()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &DialogScript::poll);
        timer_.start();
    }

    template <class T>
    DialogScript& on(std::function<void(T*)> action, std::function<bool(T*)> when = {})
    {
        steps_.enqueue([action, when](QDialog* d) {
            T* t = qobject_cast<T*>(d);
            if (!t || (when && !when(t)))
                return false;
            action(t);
            return true;
        });
        return *this;
    }

    int pending() const { return steps_.size(); }

private:
    void poll()
    {
        if (steps_.isEmpty())
            return;
        for (QWidget* w : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || dialog == last_ || !dialog->isVisible() || !dialog->testAttribute(Qt::WA_ShowModal))
                continue;
            if (steps_.head()(dialog)) {
                steps_.dequeue();
                last_ = dialog;
                return;
            }
        }
    }

    QTimer timer_;
    QQueue<std::function<bool(QDialog*)>> steps_;
    QPointer<QDialog> last_;
};

class NetPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.reset(new TempProgramFolder(true));
        LoadUiTextTable();
        gLan = 1;
        gShowW = 1920;
        gShowH = 1080;
        NetworkManager::resetInstance();
        NetworkManager::setScanSource({});
        writeKernel(kProcNetDev, {"wlan0"});
        // The page asks the server link for its state: one with networking off.
        writeConfig(QJsonObject{{"devicename", "press-07"}});
        link.reset(new ORV_NETMN());
        ORV_NETMN::__instance = link.get();
    }

    void TearDown() override
    {
        ORV_NETMN::__instance = nullptr;
        link.reset();
        NetworkManager::resetInstance();
        NetworkManager::setScanSource({});
        gLan = 0;
        folder.reset();
    }

    QString sandbox(const QString& systemPath) const { return folder->file("sandbox-root" + systemPath); }

    // The fixture kernel: its interface list (every card down) and which cards are wireless.
    void writeKernel(const QByteArray& procNetDev, const QStringList& wireless)
    {
        QDir().mkpath(sandbox("/proc/net"));
        QFile f(sandbox("/proc/net/dev"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(procNetDev);
        f.close();
        for (const QString& name : NetCardRules::interfaceNames(procNetDev))
            if (!QFile::exists(sandbox("/sys/class/net/" + name + "/flags")))
                setLink(name, "0x1002", "down");
        for (const QString& name : wireless)
            QDir().mkpath(sandbox("/sys/class/net/" + name + "/wireless"));
    }

    // The link state of a fixture card: its hexadecimal flags and operational state.
    void setLink(const QString& name, const QByteArray& flags, const QByteArray& operstate)
    {
        const QString dir = sandbox("/sys/class/net/" + name);
        QDir().mkpath(dir);
        QFile f(dir + "/flags");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(flags + "\n");
        f.close();
        QFile o(dir + "/operstate");
        ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
        o.write(operstate + "\n");
    }

    void writeCards(const QString& systemPath, const QJsonArray& cards)
    {
        QDir().mkpath(QFileInfo(sandbox(systemPath)).path());
        QFile f(sandbox(systemPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"netcard_info", cards}}).toJson());
    }

    QJsonArray readCards(const QString& systemPath) const
    {
        QFile f(sandbox(systemPath));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object().value("netcard_info").toArray();
    }

    static QJsonObject card(const QString& name, bool wifi, const QString& address, bool preferred = false)
    {
        QJsonObject c{{"name", name},         {"mac", "00:11:22:33:44:0" + QString::number(name.size())},
                      {"address", address},   {"netmask", "255.255.255.0"},
                      {"gateway", "10.0.0.1"}, {"dns", "10.0.0.2"},
                      {"isdhcp", false},      {"describe", name == "eth0" ? "LAN" : "plant"},
                      {"status", "ok"},       {"iswifi", wifi},
                      {"ispriority", preferred}};
        if (wifi) {
            c.insert("use", true);
            c.insert("hotname", "");
            c.insert("passwd", "");
        }
        return c;
    }

    // Both description files: eth0 (preferred) and eth1 wired, wlan0 Wi-Fi.
    void writeStandardCards()
    {
        writeCards(NetSysPaths::kWiredFile, {card("eth0", false, "10.0.0.5", true), card("eth1", false, "10.0.1.5")});
        writeCards(NetSysPaths::kWifiFile, {card("wlan0", true, "192.168.4.20")});
    }

    void writeConfig(const QJsonObject& config)
    {
        folder->writeFile("cnt_net/config.json", QJsonDocument(config).toJson());
    }

    QJsonObject readConfig() const
    {
        return QJsonDocument::fromJson(folder->readFile("cnt_net/config.json")).object();
    }

    QStringList gateLines(const QString& part) const
    {
        return folder->gateLog().filter(part);
    }

    std::unique_ptr<TempProgramFolder> folder;
    std::unique_ptr<ORV_NETMN> link;
};

} // namespace netpages
