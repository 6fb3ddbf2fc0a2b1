// The cycle counters read at a start while the save the last end of the program
// kept still waits (the store writer busy with a slow job of another store): the
// counters are read from that save, not from the older file, so this run's
// first save does not undo it.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

#include "app/Globals.h"
#include "app/stores/KeptFile.h"
#include "app/stores/StoreWriter.h"
#include "inspection/cycle/CycleCounters.h"
#include "tests/support/EventWait.h"

namespace {

QByteArray read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CycleCountersAtStart, TheSaveStillWaitingIsWhatTheCountersStartFrom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("count.txt");
    const QString store = StoreWriter::storeOf(path);
    int older[CycleCounters::kValues] = {3, 1};
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CycleCounters::format(older));
    file.close();
    int kept[CycleCounters::kValues] = {40, 2, 7};
    QJsonArray values;
    for (int v : kept)
        values.append(v);
    KeptFile::Writer keptFile(StoreWriter::keptFile(store), KeptFile::newId(), store);
    ASSERT_TRUE(keptFile.add("counters", QJsonObject{{"values", values}}));
    ASSERT_TRUE(keptFile.commit());

    // the writer held up past the read's bound by a job of another store
    auto started = std::make_shared<std::atomic<bool>>(false), go = std::make_shared<std::atomic<bool>>(false);
    StoreWriter::shared().post(dir.filePath("slow.db"), [started, go](QString*) {
        *started = true;
        for (int i = 0; i < 1000 && !*go; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return started->load(); }, 10000));
    CycleCounters::read(path);
    *go = true;
    EXPECT_EQ(gAllNum[0], 40);
    EXPECT_EQ(gFailNum[0], 2);
    EXPECT_EQ(gAllNum[1], 7);
    ASSERT_TRUE(StoreWriter::shared().flush(10000));
    EXPECT_EQ(read(path), CycleCounters::format(kept));
    for (int c = 0; c < kMaxCamera; ++c)
        gAllNum[c] = gFailNum[c] = 0;
}

}  // namespace
