#include "devices/udp/DatagramLog.h"

QString DatagramLog::shown(const char* data, int size, int limit)
{
    QString out;
    const int n = qMin(size, limit);
    out.reserve(n + 16);
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c >= 0x20 && c < 0x7f)
                out += QLatin1Char(char(c));
            else
                out += QString("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
    }
    if (size > n)
        out += QString("...(+%1 bytes)").arg(size - n);
    return out;
}

QString DatagramLog::summary()
{
    QStringList parts;
    if (repeats_ > 0)
        parts << QString("last line repeated %1 times").arg(repeats_);
    if (dropped_ > 0)
        parts << QString("%1 lines not written (more than %2 a second)").arg(dropped_).arg(kLinesPerSecond);
    repeats_ = dropped_ = 0;
    return parts.join("; ");
}

QStringList DatagramLog::admit(const QString& line, qint64 nowMs)
{
    QStringList out;
    if (second_ < 0 || nowMs - second_ >= 1000 || nowMs < second_) {
        second_ = nowMs;
        written_ = 0;
        if (repeats_ > 0 || dropped_ > 0) {
            out << summary();
            ++written_;
        }
    }
    if (line == last_) {
        ++repeats_;
        return out;
    }
    if (written_ >= kLinesPerSecond) {
        ++dropped_;
        return out;
    }
    if (repeats_ > 0 || dropped_ > 0) {
        out << summary();
        ++written_;
    }
    last_ = line;
    out << line;
    ++written_;
    return out;
}
