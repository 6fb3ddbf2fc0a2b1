/*
 * Keeps the set of standing NGs as 64 bits in memory and as a small text file on disk.
 * writeLater() queues a set during the run, and save() then writes the file or removes it. At the
 * next start take() moves what it finds into a second file, and recorded() deletes that one.
 * take() has to come before recorded(), since the second file is what lets an interrupted start
 * find the same NGs again.
 */
#include "inspection/cycle/StandingAlarmMarker.h"

#include <QFile>
#include <QJsonObject>
#include <QSaveFile>

#include "app/stores/StoreWriter.h"

namespace {

bool save(StandingAlarmMarker::Set standing, const QString& path, QString* why)
{
    // An empty set means no file at all, so a file that is already missing counts as success.
    if (standing == 0) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (why)
            *why = "standing alarms: " + path + ": not removed";
        return false;
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(StandingAlarmMarker::format(standing));
        // commit() renames the temporary file over the old one and also fails if the write before
        // it failed, so the old file survives an error.
        if (f.commit())
            return true;
    }
    if (why)
        *why = "standing alarms: " + path + ": " + f.errorString();
    return false;
}

// The set kept at the end of the program, and made again at the next start.
const char* const kKind = "standing-alarms";

// Registration happens as a side effect of initialising this constant, before any function here is
// called.
const bool kKindKnown = [] {
    StoreWriter::registerKind(kKind, [](const QString& store, const QJsonObject& data) -> StoreWriter::Job {
        bool ok = false;
        const StandingAlarmMarker::Set standing = data.value("set").toString().toULongLong(&ok);
        // Text that is not an unsigned number gives an empty job rather than a set of 0, which
        // would delete the file.
        if (!ok)
            return {};
        return [standing, store](QString* why) { return save(standing, store, why); };
    });
    return true;
}();

StandingAlarmMarker::Set readSet(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // At most 64 pairs of one or two digits each fit well within 4096 bytes.
    return StandingAlarmMarker::parse(f.read(4096));
}

}  // namespace

StandingAlarmMarker::Set StandingAlarmMarker::bit(int camera, int step)
{
    // Out of range gives no bit, which parse() relies on; it also keeps the shift below 64.
    if (camera < 0 || camera >= kMaxCamera || step < 0 || step >= kMaxStep)
        return 0;
    return Set(1) << (camera * kMaxStep + step);
}

QByteArray StandingAlarmMarker::format(Set standing)
{
    QByteArray out;
    for (int c = 0; c < kMaxCamera; ++c)
        for (int s = 0; s < kMaxStep; ++s)
            if (standing & bit(c, s))
                out += QByteArray::number(c + 1) + ' ' + QByteArray::number(s + 1) + '\n';
    return out;
}

StandingAlarmMarker::Set StandingAlarmMarker::parse(const QByteArray& text)
{
    Set standing = 0;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The empty piece after the last newline ends here too, as it yields one empty word.
        if (words.size() != 2)
            continue;
        bool cameraOk = false, stepOk = false;
        const int camera = words[0].toInt(&cameraOk);
        const int step = words[1].toInt(&stepOk);
        // Back to counting from 0: "2 3" becomes bit(1, 2), which is bit kMaxStep + 2.
        if (cameraOk && stepOk)
            standing |= bit(camera - 1, step - 1);
    }
    return standing;
}

QList<int> StandingAlarmMarker::cameras(Set standing)
{
    QList<int> out;
    for (int c = 0; c < kMaxCamera; ++c)
        for (int s = 0; s < kMaxStep; ++s)
            if (standing & bit(c, s)) {
                out << c;
                break;
            }
    return out;
}

void StandingAlarmMarker::writeLater(Set standing, const QString& path)
{
    const QString file = StoreWriter::storeOf(path);
    // The set travels as decimal text because a JSON number held as a double is exact only up to
    // 2^53.
    StoreWriter::shared().post(file, QStringLiteral("standing"),
                               [standing, file](QString* why) { return save(standing, file, why); },
                               {kKind, [standing] { return QJsonObject{{"set", QString::number(standing)}}; }});
}

QString StandingAlarmMarker::takenFile(const QString& path) { return StoreWriter::storeOf(path) + ".taken"; }

StandingAlarmMarker::Set StandingAlarmMarker::take(const QString& path)
{
    const QString file = StoreWriter::storeOf(path);
    StoreWriter::shared().flush(file, StoreWriter::kFlushMs);
    const QString taken = takenFile(path);
    // the NGs of this end, and those of an earlier one whose lines were not written
    const Set earlier = readSet(taken);
    const Set standing = earlier | readSet(file);
    if (standing == 0)
        return 0;
    // Moved aside, not removed: the lines are made again at the next start until
    // recorded() says they are written. The marker file is free for this run's NGs.
    if (standing != earlier) {
        QString why;
        // The second file must be written before the marker is removed, so that a stop in between
        // leaves the set in at least one of them.
        if (!save(standing, taken, &why)) {
            qWarning("%s", qPrintable(why));
            return standing;   // the marker stays where it is and names them again
        }
    }
    if (QFile::exists(file) && !QFile::remove(file))
        qWarning("standing alarms: %s not removed", qPrintable(file));
    return standing;
}

void StandingAlarmMarker::recorded(const QString& path)
{
    const QString taken = takenFile(path);
    // If the removal fails, the next take() returns these NGs again.
    if (QFile::exists(taken) && !QFile::remove(taken))
        qWarning("standing alarms: %s not removed", qPrintable(taken));
}
