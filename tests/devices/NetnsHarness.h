#pragma once
// The test side of tests/devices/netns-run.sh: whether this test runs inside the
// private network namespace that the script builds, and how to reach the second
// namespace ("peer machine"). Tests that need it start with REQUIRE_NETNS(); in
// the plain ctest run they are skipped with the reason, so nothing of theirs ever
// runs on the host network. Topology (see the script):
//
//   here:  mma0 10.0.0.7/24 (02:6d:6d:00:0a:00)   <->  peer: mmb0 192.168.5.20/24 (02:6d:6d:00:0b:00)
//          mma1 10.0.1.7/24 (02:6d:6d:00:0a:01)   <->        mmb1 10.0.1.30/24   (02:6d:6d:00:0b:01)

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "devices/udp/NetBase.h"

namespace netns {

// The topology as NetBase records (gateway = own address).
NetBase hereIf0();  // mma0
NetBase hereIf1();  // mma1
NetBase peerIf0();  // mmb0
NetBase peerIf1();  // mmb1

// True inside netns-run.sh: MOLDMONITOR_NETNS_HOST and _PEER are set and this
// thread's network namespace is not the host's.
bool inside();
QString skipReason();

// Runs a program here (refused with -1 outside the namespace) or in the peer
// namespace; the exit code, or -1 when it did not run.
int runHere(const QString& program, const QStringList& args, QByteArray* output = nullptr);
int runInPeer(const QString& program, const QStringList& args, QByteArray* output = nullptr);
// The command line that runs program in the peer namespace (for QProcess).
QStringList peerCommand(const QString& program, const QStringList& args);

// The kernel takes a card up or down (operstate, and the queue that sends)
// from its link watch, up to a second after the carrier changed: waits until
// the card here reports the state asked for; false after five seconds.
bool waitForOperstate(const QString& card, bool up);

// While it lives, DeviceGate sees this namespace as the host's, so network
// actions are recorded instead of done (how the host behaves, shown safely).
class SimulatedHost
{
public:
    SimulatedHost();
    ~SimulatedHost();

private:
    QByteArray saved_;
};

} // namespace netns

#define REQUIRE_NETNS()                                                                                      \
    do {                                                                                                     \
        if (!netns::inside())                                                                                \
            GTEST_SKIP() << netns::skipReason().toStdString();                                               \
    } while (0)
