#pragma once
// A server link in a temporary program folder, talking to the companion
// stand-in on a free loopback port, with an injected clock and its own
// shared-memory keys. The link timer is slowed down so that tests tick by hand.

#include "CompanionSim.h"
#include "app/Globals.h"
#include "network/ORV_NETMN.h"
#include "network/ServerLinkBodies.h"
#include "network/VideoThread.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

namespace linktest {

using testsupport::settle;
using testsupport::waitUntil;

inline QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A System V key with neither a segment nor a semaphore set behind it (nor
// behind the next two keys).
inline int freeIpcKey()
{
    static int round = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int key = 0x5d000000 + ((int(::getpid()) & 0xfff) << 12) + ((round++ & 0x3ff) << 2);
        bool free = true;
        for (int k = key; k < key + 3; ++k)
            free = free && ::shmget(k, 0, 0) == -1 && ::semget(k, 0, 0) == -1;
        if (free)
            return key;
    }
    return -1;
}

inline void removeIpc(int key)
{
    for (int k = key; k < key + 3; ++k) {
        const int shm = ::shmget(k, 0, 0);
        if (shm != -1)
            ::shmctl(shm, IPC_RMID, nullptr);
        const int sem = ::semget(k, 0, 0);
        if (sem != -1)
            ::semctl(sem, 0, IPC_RMID);
    }
}

class LinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.reset(new TempProgramFolder(false));
        clock.reset(new FakeClock(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0))));
        ASSERT_TRUE(sim.start(0));
        qputenv("MOLDMONITOR_COMPANION_PORT", QByteArray::number(sim.port()));
        shmKey = freeIpcKey();
        ASSERT_NE(shmKey, -1);
        qputenv("MOLDMONITOR_SHM_KEY", QByteArray::number(shmKey));
        ORV_NETMN::setTickIntervalMs(3600 * 1000); // tests tick by hand
        numCamera = 2;
    }

    void TearDown() override
    {
        link.reset();
        sim.stop();
        removeIpc(shmKey);
        VideoThread::setFrameSource({});
        ORV_NETMN::setTickIntervalMs(1000);
        qunsetenv("MOLDMONITOR_COMPANION_PORT");
        qunsetenv("MOLDMONITOR_SHM_KEY");
        clock.reset();
        folder.reset();
    }

    void writeConfig(const QJsonObject& config)
    {
        folder->writeFile("cnt_net/config.json", QJsonDocument(config).toJson());
    }

    // A link built from a configuration with the two switches, started and
    // connected to the stand-in.
    ORV_NETMN& startLink(bool net = true, bool video = false)
    {
        QJsonObject config;
        config.insert("device_worknetfunc", net);
        config.insert("device_workvideo", video);
        writeConfig(config);
        link.reset(new ORV_NETMN());
        link->InitStart();
        EXPECT_TRUE(waitUntil([&] { return !link->isRestartPending(); }));
        return *link;
    }

    // One heartbeat and its reply; true when `until` holds afterwards.
    bool heartbeat(const std::function<bool()>& until)
    {
        link->sndHeartBeat();
        return waitUntil(until);
    }

    // A started link that may send (every flag of the stand-in's reply set as given).
    ORV_NETMN& readyLink(bool video = false, bool needOk = false, bool needVideo = false)
    {
        sim.setFlags(true, true, needOk, needVideo);
        startLink(true, video);
        EXPECT_TRUE(heartbeat([&] {
            return link->isAllowSnd() == 1 && link->needOkImage() == needOk && link->needVideo() == needVideo;
        }));
        return *link;
    }

    // One tick of the link timer, one second later.
    void tick()
    {
        clock->advanceMs(1000);
        link->SlotTimersndHB();
    }

    // Sends a heartbeat (which goes out whatever the link state) and waits
    // until it has arrived: every request posted before it has arrived too.
    // Returns the requests recorded before it (call sim.clearRequests() at a
    // quiet moment before the actions of interest).
    QList<QJsonObject> requestsBeforeHeartbeat()
    {
        link->sndHeartBeat();
        QList<QJsonObject> window;
        EXPECT_TRUE(waitUntil([&] {
            window = sim.requests();
            for (int i = 0; i < window.size(); ++i) {
                if (window[i].value("url").toString() == ServerLink::kPathHeartbeat) {
                    window = window.mid(0, i);
                    return true;
                }
            }
            return false;
        }));
        return window;
    }

    static QStringList urls(const QList<QJsonObject>& requests)
    {
        QStringList list;
        for (const QJsonObject& r : requests)
            list << r.value("url").toString();
        return list;
    }

    std::unique_ptr<TempProgramFolder> folder;
    std::unique_ptr<FakeClock> clock;
    CompanionSim sim;
    std::unique_ptr<ORV_NETMN> link;
    int shmKey = -1;
};

} // namespace linktest
