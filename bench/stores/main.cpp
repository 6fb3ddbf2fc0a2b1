// Cost of writing the operation record's lines kept at the last end of the
// program (RECORD.db.unwritten) at the next start, on the disk of the machine
// it runs on: lines a second and the memory the replay takes, set against the
// file's size, and against the same lines written as the running program
// writes them (one job and one commit each, RecordWriter::append).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>

#include "app/stores/FactoryDefaults.h"
#include "app/stores/KeptFile.h"
#include "app/stores/StoreWriter.h"
#include "inspection/window/RecordWriter.h"
#include "tools/fixtures/PeakMemory.h"

namespace {

qint64 lines(const QString& file)
{
    qint64 n = 0;
    StoreWriter::withConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (db.open() && q.exec("select count(*) from RECORD") && q.next())
            n = q.value(0).toLongLong();
        return true;
    });
    return n;
}

QString remarks(int n) { return QString("Camera 1 alarm cleared: Re-detected (line %1 kept at the end)").arg(n); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.info=false\n*.warning=false");
    const int kept = argc > 1 ? QByteArray(argv[1]).toInt() : 400000;
    const int live = std::max(200, kept / 200);
    QTemporaryDir dir;
    const QString store = StoreWriter::storeOf(dir.filePath("RECORD.db"));
    if (!FactoryDefaults::writeDatabase(store, &FactoryDefaults::createRecordDb))
        return 1;

    {
        KeptFile::Writer out(StoreWriter::keptFile(store), KeptFile::newId(), store);
        for (int n = 0; n < kept; ++n)
            out.add("record-line", {{"time", "10.21.33"}, {"level", "Unlogged"}, {"remarks", remarks(n)}});
        if (!out.commit())
            return 1;
    }
    const qint64 size = QFileInfo(StoreWriter::keptFile(store)).size();
    const PeakMemory memory;
    QElapsedTimer t;
    t.start();
    StoreWriter::shared().flush(store, 3600 * 1000);
    const double replayS = double(t.nsecsElapsed()) / 1e9;
    const qint64 peak = memory.growth();
    if (lines(store) != kept || QFile::exists(StoreWriter::keptFile(store))) {
        std::printf("the kept lines were not all written\n");
        return 1;
    }

    t.restart();
    for (int n = 0; n < live; ++n)
        RecordWriter::append(store, "10.21.34", "Unlogged", remarks(n));
    StoreWriter::shared().flush(store, 3600 * 1000);
    const double liveS = double(t.nsecsElapsed()) / 1e9;

    std::printf("kept file: %d lines, %.1f MB\n", kept, double(size) / (1 << 20));
    std::printf("replay at the start: %.2f s, %.0f lines/s, memory %.1f MB (%.3f of the file's size)\n", replayS,
                kept / replayS, double(peak) / (1 << 20), double(peak) / double(size));
    std::printf("the running program's lines (one commit each): %d lines %.2f s, %.0f lines/s\n", live, liveS,
                live / liveS);
    std::printf("replay / running program, lines a second: %.1f\n", (kept / replayS) / (live / liveS));
    StoreWriter::shared().stop();
    return 0;
}
