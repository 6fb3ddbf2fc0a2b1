// Log lines of datagrams from the network: escaped, cut, repeats summarised and
// a flood held to a rate, so a flood of malformed datagrams cannot fill the disk.

#include <gtest/gtest.h>

#include "devices/udp/DatagramLog.h"

TEST(DatagramLog, BytesAreShownEscapedAndCut)
{
    const struct
    {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"<A;1>", "<A;1>"},
        {"a\nb\rc\td\\e", "a\\nb\\rc\\td\\\\e"},
        {QByteArray("\x00\x1b[2J\xff", 6), "\\x00\\x1b[2J\\xff"},
        {QByteArray(300, 'x'), QString(160, 'x') + "...(+140 bytes)"},
        {QByteArray(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatagramLog::shown(c.bytes.constData(), c.bytes.size()), c.shown) << c.bytes.toStdString();
    // nothing of the shown text ends a log line or moves the terminal
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b += char(i);
        return b;
    }();
    const QString shown = DatagramLog::shown(all.constData(), all.size(), 1000);
    for (const QChar ch : shown)
        EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7f) << int(ch.unicode());
}

TEST(DatagramLog, FloodsAreSummarised)
{
    DatagramLog log;
    QStringList written;
    // the same datagram 1000 times in half a second: written once
    for (int i = 0; i < 1000; ++i)
        written << log.admit("same", i / 2);
    EXPECT_EQ(written, QStringList{"same"});
    // a different line: first what was held back
    written = log.admit("other", 600);
    EXPECT_EQ(written, (QStringList{"last line repeated 999 times", "other"}));

    // 1000 different lines within one second: the rate holds, the rest is counted
    written.clear();
    for (int i = 0; i < 1000; ++i)
        written << log.admit(QString("line %1").arg(i), 2000 + i / 2);
    EXPECT_EQ(written.size(), DatagramLog::kLinesPerSecond);
    written = log.admit("next second", 3100);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0], QString("%1 lines not written (more than %2 a second)").arg(1000 - DatagramLog::kLinesPerSecond).arg(DatagramLog::kLinesPerSecond));
    EXPECT_EQ(written[1], "next second");

    // a line repeated across seconds is summarised each second, not written again
    written.clear();
    for (int t = 4000; t < 8000; t += 100)
        written << log.admit("heartbeat", t);
    EXPECT_EQ(written.first(), "heartbeat");
    EXPECT_LE(written.size(), 5);
}
