// companion-sim: stands in for the companion networking program.
//
//   companion-sim [config-path] [--port N] [--flags C,R,O,V] [--delay MS]
//                 [--drop] [--log FILE] [--read-video MS]
//
// It accepts (and ignores) the configuration path the monitor gives the real
// program. The port defaults to MOLDMONITOR_COMPANION_PORT or 10431. --flags
// sets the heartbeat reply's cntserver, register, needokimg and needvideo
// (1/0, default 1,1,0,0). Every request is written to the log file (default
// standard output) as one JSON line. With --read-video the picture of every
// offered share is read under its semaphore every MS ms and a line
// {"video": id, "width", "height", "meanY"} is printed.

#include "CompanionSim.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    bool ok = false;
    int port = qEnvironmentVariableIntValue("MOLDMONITOR_COMPANION_PORT", &ok);
    if (!ok)
        port = 10431;
    QList<bool> flags = {true, true, false, false};
    int delay = 0;
    bool drop = false;
    QString log;
    int videoMs = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--port") {
            port = next.toInt();
            ++i;
        } else if (a == "--flags") {
            const QStringList parts = next.split(',');
            for (int k = 0; k < 4 && k < parts.size(); ++k)
                flags[k] = parts[k].trimmed() == "1";
            ++i;
        } else if (a == "--delay") {
            delay = next.toInt();
            ++i;
        } else if (a == "--drop") {
            drop = true;
        } else if (a == "--log") {
            log = next;
            ++i;
        } else if (a == "--read-video") {
            videoMs = next.toInt();
            ++i;
        } else if (a.startsWith("--")) {
            std::fprintf(stderr, "companion-sim: unknown option %s\n", qPrintable(a));
            return 2;
        }
    }

    CompanionSim sim;
    sim.setFlags(flags[0], flags[1], flags[2], flags[3]);
    sim.setReplyDelayMs(delay);
    sim.setDropReplies(drop);
    if (!log.isEmpty())
        sim.setRecordFile(log);
    else
        sim.setRecordFile("/dev/stdout");
    if (!sim.start(quint16(port))) {
        std::fprintf(stderr, "companion-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::fprintf(stderr, "companion-sim: listening on 127.0.0.1:%d\n", int(sim.port()));

    QTimer video;
    if (videoMs > 0) {
        QObject::connect(&video, &QTimer::timeout, [&sim] {
            for (const QJsonValue& v : sim.lastVideoOffer()) {
                const int id = v.toObject().value("cameraid").toInt();
                CompanionSim::Picture picture;
                QString error;
                QJsonObject line;
                line.insert("video", id);
                if (sim.readVideo(id, &picture, &error)) {
                    const int ySize = picture.width * picture.height;
                    qint64 sum = 0;
                    for (int k = 0; k < ySize; ++k)
                        sum += quint8(picture.i420[k]);
                    line.insert("width", picture.width);
                    line.insert("height", picture.height);
                    line.insert("meanY", ySize > 0 ? double(sum) / ySize : 0.0);
                } else {
                    line.insert("error", error);
                }
                std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
                std::fflush(stdout);
            }
        });
        video.start(videoMs);
    }
    return app.exec();
}
