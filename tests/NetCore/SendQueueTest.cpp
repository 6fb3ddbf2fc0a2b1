// A session's queue of messages to write, and a session whose picture peer never
// reads: the pictures waiting are bounded (the oldest dropped, said once in the
// log), so memory does not grow with every picture sent.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetCore/tcp/SendQueue.h"
#include "NetCore/tcp/Session.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

namespace {

SCI_ExecObj_Send picture(int value, int side = 8)
{
    CTask_FormData t;
    // The uuid carries the number, so the order in the queue can be read back as p0, p1 and so on.
    t.uuid = QString("p%1").arg(value);
    t.pictures.insert("img", cv::Mat(side, side, CV_8UC1, cv::Scalar(value)));
    return SCI_ExecObj_Send(t);
}

SCI_ExecObj_Send message(int n)
{
    CTask_FormData t;
    t.url = "/x";
    t.uuid = QString("m%1").arg(n);
    return SCI_ExecObj_Send(t);
}

}  // namespace

TEST(SendQueue, PicturesAreBoundedOldestFirstAndMessagesOverflow)
{
    SendQueue q;
    for (int i = 0; i < SendQueue::kMaxPictures; ++i)
        EXPECT_EQ(q.push(picture(i)), SendQueue::Push::Queued);
    q.push(message(0));
    // The queue holds p0 to p3 and m0 at this point. One more picture pushes out p0, while m0
    // keeps its place between the older pictures and p100.
    EXPECT_EQ(q.push(picture(100)), SendQueue::Push::DroppedOldestPicture);
    EXPECT_EQ(q.pictures(), SendQueue::kMaxPictures);
    QStringList order;
    while (!q.isEmpty())
        order << q.takeFirst().task.uuid;
    EXPECT_EQ(order, (QStringList{"p1", "p2", "p3", "m0", "p100"})) << "the oldest picture went, messages stay";

    // The loop above has emptied the queue, so counting starts at zero. Messages are not dropped
    // to make room: the one beyond the limit is reported as Overflow.
    for (int i = 0; i < SendQueue::kMaxMessages; ++i)
        ASSERT_EQ(q.push(message(i)), SendQueue::Push::Queued);
    EXPECT_EQ(q.push(message(999)), SendQueue::Push::Overflow);
}

TEST(SendQueue, APeerThatNeverReadsHoldsBoundedPictures)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive buffer, set before connecting, lets the kernel take little of the data, so
    // the backlog builds up on the sending side.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.serverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a loopback connection to a listening port by itself, so this blocking
    // call returns before the event loop has run.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener.hasPendingConnections(); }));
    QTcpSocket* socket = listener.nextPendingConnection();
    // The server is the parent of sockets it hands out; detaching this one keeps the listener from
    // deleting it.
    socket->setParent(nullptr);
    std::unique_ptr<Session> session(new Session(nullptr, socket, 7));

    LogCapture log;
    const int side = 2048;  // 4 MB a picture
    // Twenty pictures of 2048 x 2048 bytes come to 80 MB. Running the event loop after each gives
    // the socket the chance to write.
    for (int i = 0; i < 20; ++i) {
        session->SlotSendAction(picture(i, side));
        QCoreApplication::processEvents();
    }
    // From here on this name hides the picture() function, so it can only be declared after the
    // loop that calls it.
    const qint64 picture = qint64(side) * side;
    // The bound is 3 x 4194304 = 12582912 bytes, far below the 80 MB handed over.
    EXPECT_LT(socket->bytesToWrite(), 3 * picture) << "the socket holds a bounded amount";
    EXPECT_EQ(log.count("the peer does not read"), 1) << "said once";
    ::close(fd);
}
