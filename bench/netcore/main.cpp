// Throughput of picture messages (1920 x 1080 grey) over loopback: client
// reactor -> writer -> socket -> session -> reader -> server reactor, beside the
// message codec alone and a plain memcpy of the same pixel bytes.
//
// Usage: bench_netcore [messages]   (default 200; BENCH_WINDOW=n messages in flight, default 4)

#include "NetCore/message/MessageFramer.h"
#include "NetCore/message/SCI_ExecObj_Send.h"
#include "NetCore/tcp/TcpCliReactor.h"
#include "NetCore/tcp/TcpServReactor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

void quietInfo(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double mbPerSecond(double bytes, qint64 ns)
{
    return bytes / (1024.0 * 1024.0) / (double(ns) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietInfo);
    const int messages = argc > 1 ? qMax(1, atoi(argv[1])) : 200;
    const int window = qMax(1, qEnvironmentVariableIsSet("BENCH_WINDOW") ? qEnvironmentVariableIntValue("BENCH_WINDOW") : 4);

    cv::Mat picture(1080, 1920, CV_8UC1);
    cv::randu(picture, 0, 256);
    const size_t pixelBytes = picture.total();

    // --- loopback through both reactors ---
    ORVC::TcpServReactor server;
    QSemaphore credits(window);
    QSemaphore done(0);
    std::atomic<int> received{0};
    std::atomic<int> bad{0};
    QObject::connect(&server, &ORVC::TcpReactor::sigRequest, &server,
                     [&](const CTask_FormData& obj) {
                         const cv::Mat got = obj.pictures.value("cam1-matinfo");
                         if (got.total() != pixelBytes || got.data[pixelBytes - 1] != picture.data[pixelBytes - 1])
                             ++bad;
                         ++received;
                         credits.release();
                         done.release();
                     },
                     Qt::DirectConnection);
    if (!server.reAction(QHostAddress::LocalHost, 0)) {
        fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    ORVC::TcpCliReactor client;
    if (!client.reAction(QHostAddress::LocalHost, server.listeningPort())) {
        fprintf(stderr, "cannot connect on loopback\n");
        return 1;
    }
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i) {
            credits.acquire();
            CTask_FormData rec;
            rec.url = "/inline/picture";
            rec.pictures.insert("cam1", picture);
            client.post_async(rec);
        }
        done.acquire(count);
    };
    send(window * 2); // warm-up

    QElapsedTimer t;
    t.start();
    const qint64 cpuBefore = processCpuNs();
    send(messages);
    const qint64 loopNs = t.nsecsElapsed();
    const qint64 loopCpuNs = processCpuNs() - cpuBefore;

    // --- writer blocks and reader, no socket ---
    CTask_FormData rec;
    rec.url = "/inline/picture";
    rec.uuid = "bench";
    rec.pictures.insert("cam1", picture);
    int decoded = 0;
    MessageFramer framer(
        1, [](const QString&, const char*, const QVariantList&) {},
        [&](SCI_ExecObj_Recv& reader) {
            if (reader.analysisIntegrality() && !reader.getFormData().pictures.isEmpty())
                ++decoded;
        });
    t.restart();
    for (int i = 0; i < messages; ++i) {
        const QList<QByteArray> blocks = SCI_ExecObj_Send::multipartBlocks(rec);
        qint64 length = 0;
        for (const QByteArray& b : blocks)
            length += b.size();
        framer.feed(SCI_ExecObj_Send::buildHead(rec, "multipart/form-data;boundary=" + SCI_ExecObj_Send::boundary(), length));
        for (const QByteArray& b : blocks)
            framer.feed(b);
    }
    const qint64 codecNs = t.nsecsElapsed();

    // --- plain memcpy of the same pixel bytes ---
    std::vector<uchar> target(pixelBytes);
    unsigned checksum = 0;
    t.restart();
    for (int i = 0; i < messages; ++i) {
        memcpy(target.data(), picture.data, pixelBytes);
        checksum += target[size_t(i) % pixelBytes];
    }
    const qint64 copyNs = t.nsecsElapsed();

    const double total = double(pixelBytes) * messages;
    const double loopMb = mbPerSecond(total, loopNs);
    const double codecMb = mbPerSecond(total, codecNs);
    const double copyMb = mbPerSecond(total, copyNs);
    printf("picture messages: %d x 1920x1080 grey (%zu pixel bytes each), %d in flight\n", messages, pixelBytes, window);
    printf("loopback (writer+session+reader): %8.1f MB/s  %7.1f msg/s  (%d received, %d wrong; %.1f ms CPU per message)\n",
           loopMb, messages / (double(loopNs) / 1e9), received.load() - window * 2, bad.load(),
           double(loopCpuNs) / 1e6 / messages);
    printf("codec only (writer blocks+reader): %8.1f MB/s  %7.1f msg/s  (%d decoded)\n", codecMb,
           messages / (double(codecNs) / 1e9), decoded);
    printf("plain memcpy:                      %8.1f MB/s  (checksum %u)\n", copyMb, checksum);
    printf("ratio loopback / memcpy: %.3f   codec / memcpy: %.3f\n", loopMb / copyMb, codecMb / copyMb);
    return bad.load() == 0 && decoded == messages ? 0 : 1;
}
