#pragma once
// Log lines of datagrams from the network, bounded: the datagram's bytes are
// shown escaped (printable ASCII as is, everything else as \n, \r, \t, \\ or
// \xNN) and cut after a limit with the count of bytes left out; a line equal to
// the one before is not written again but counted, and at most a number of
// lines per second are written, the rest counted. The counts are written as one
// summary line before the next different line, or with the first line of a
// later second. Times are given
// by the caller (milliseconds of any steady clock).

#include <QByteArray>
#include <QString>
#include <QStringList>

class DatagramLog
{
public:
    static constexpr int kShownBytes = 160;
    static constexpr int kLinesPerSecond = 20;

    // The datagram as it is shown in a log line.
    static QString shown(const char* data, int size, int limit = kShownBytes);

    // The lines to write now for line at nowMs: none, the line, or a summary
    // of what was held back followed by the line.
    QStringList admit(const QString& line, qint64 nowMs);

private:
    QString summary();

    QString last_;
    int repeats_ = 0;     // equal lines not written
    int dropped_ = 0;     // lines over the rate not written
    qint64 second_ = -1;  // start of the current second
    int written_ = 0;     // lines written in it
};
