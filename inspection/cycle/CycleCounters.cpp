/*
 * Keeps the total and failed inspection counts per camera and carries them across program runs in
 * a text file. All counters travel as one flat array, with camera c's total at index 2c and its
 * failures at 2c + 1, so camera 3 uses 6 and 7. Saving goes either straight to the file or through
 * the shared StoreWriter queue, and read() has to take that queue into account before it trusts
 * the file.
 */
#include "inspection/cycle/CycleCounters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <array>

#include "app/stores/StoreWriter.h"

std::atomic<int> gAllNum[kMaxCamera] = {};
std::atomic<int> gFailNum[kMaxCamera] = {};

namespace {
using Values = std::array<int, CycleCounters::kValues>;

Values current()
{
    Values values;
    for (int i = 0; i < kMaxCamera; ++i) {
        values[2 * i] = gAllNum[i];
        values[2 * i + 1] = gFailNum[i];
    }
    return values;
}

// Written aside and renamed, so a power cut never leaves a half-written file.
bool save(const Values& values, const QString& path, QString* why)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(CycleCounters::format(values.data()));
        if (f.commit())
            return true;
    }
    // Reached when either the open or the commit failed; why may be null, as write() passes it.
    if (why)
        *why = "counters: " + path + ": " + f.errorString();
    return false;
}

// The counters kept at the end of the program, and made again at the next start.
const char* const kKind = "counters";

QJsonObject toJson(const Values& values)
{
    QJsonArray list;
    for (int v : values)
        list.append(v);
    return {{"values", list}};
}

bool fromJson(const QJsonObject& data, Values* values)
{
    const QJsonArray list = data.value("values").toArray();
    // A list of another length is refused whole, since its positions could not be matched to
    // cameras.
    if (list.size() != CycleCounters::kValues)
        return false;
    for (int i = 0; i < CycleCounters::kValues; ++i)
        (*values)[i] = list.at(i).toInt();
    return true;
}

// The initialiser runs before main() as a side effect, registering how a kept save is turned back
// into a job. Data that does not parse yields an empty job.
const bool kKindKnown = [] {
    StoreWriter::registerKind(kKind, [](const QString& store, const QJsonObject& data) -> StoreWriter::Job {
        Values values;
        if (!fromJson(data, &values))
            return {};
        return [values, store](QString* why) { return save(values, store, why); };
    });
    return true;
}();
}  // namespace

void CycleCounters::parse(const QByteArray& text, int values[kValues])
{
    // Empty text still splits into one empty word; the isEmpty() test below lets it count as 0
    // rather than as broken text.
    const QList<QByteArray> words = text.simplified().split(' ');
    bool broken = false;
    for (int i = 0; i < kValues; ++i) {
        int v = 0;
        if (!broken && i < words.size() && !words[i].isEmpty()) {
            bool ok = false;
            v = words[i].toInt(&ok);
            if (!ok) {
                // From the first word that is no number on, everything reads as 0: "5 1 x 7" gives
                // 5, 1, 0, 0 and zeros after that. A negative or too large number zeroes only
                // itself.
                broken = true;
                v = 0;
            }
        }
        values[i] = v < 0 || v > kMaxValue ? 0 : v;
    }
}

QByteArray CycleCounters::format(const int values[kValues])
{
    QByteArray out;
    for (int i = 0; i < kValues; ++i)
        out += QByteArray::number(values[i]) + ' ';
    return out;
}

void CycleCounters::read(const QString& path)
{
    // A save still queued for the file first (at most StoreWriter::kFlushMs);
    // where it still waits, the newest one is what the file will hold (each
    // holds every counter, so the file's older values would undo it).
    const QString store = StoreWriter::storeOf(path);
    Values waiting;
    KeptFile::Job newest;
    int values[kValues] = {};
    // The queued values are used only if the flush did not finish, a save is waiting and its data
    // parses; otherwise the file is read.
    if (!StoreWriter::shared().flush(store, StoreWriter::kFlushMs)
        && StoreWriter::shared().newestWaiting(store, {kKind}, &newest) && fromJson(newest.data, &waiting)) {
        qWarning("counters: a save is still queued; the counters are read from it");
        // Queued values get the same range limit as parse() applies to the file.
        for (int i = 0; i < kValues; ++i)
            values[i] = waiting[i] < 0 || waiting[i] > kMaxValue ? 0 : waiting[i];
    } else {
        QFile f(path);
        // A file that cannot be opened leaves the zeros, so counting starts afresh.
        if (f.open(QIODevice::ReadOnly))
            parse(f.readAll(), values);
    }
    for (int i = 0; i < kMaxCamera; ++i) {
        gAllNum[i] = values[2 * i];
        gFailNum[i] = values[2 * i + 1];
    }
}

bool CycleCounters::write(const QString& path) { return save(current(), path, nullptr); }

void CycleCounters::writeLater(const QString& path)
{
    // The snapshot is taken at the call and copied into both lambdas, so later counts do not
    // change this queued save.
    const Values values = current();
    const QString file = StoreWriter::storeOf(path);
    // The store name comes from storeOf() here as in read(), which is how read() finds the waiting
    // save.
    StoreWriter::shared().post(file, QStringLiteral("counters"),
                               [values, file](QString* why) { return save(values, file, why); },
                               {kKind, [values] { return toJson(values); }});
}

void CycleCounters::count(int camera, bool ok)
{
    if (camera < 0 || camera >= kMaxCamera)
        return;
    // A failed inspection raises both counters: ten inspections with two failures give 10 and 2.
    ++gAllNum[camera];
    if (!ok)
        ++gFailNum[camera];
}
