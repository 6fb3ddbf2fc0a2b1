/*
 * Checks the task record CTask_FormData and its progress part TcpTsk_Info without any network. The
 * record's kind is derived from which of its maps are filled, and the tests fix that derivation
 * for single and mixed contents. The progress part is driven by invoking its slots by name under a
 * fake clock, so each time stamp can be compared exactly. Its values are then read back through
 * getReportParam, from a copy of the record.
 */
#include "NetCore/message/CTask_FormData.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QJsonObject>
#include <gtest/gtest.h>

TEST(TaskRecord, DefaultsCarryNoTimeStamp)
{
    const CTask_FormData t;
    EXPECT_EQ(t.method, "POST");
    EXPECT_TRUE(t.url.isEmpty());
    EXPECT_TRUE(t.uuid.isEmpty());
    EXPECT_EQ(t.sessionIndex, -1);
    EXPECT_TRUE(t.headers.isEmpty() && t.body.isEmpty() && t.pictures.isEmpty() && t.files.isEmpty());
    // -1 stands for "not set yet". A default record takes no time, unlike a TcpTsk_Info built with
    // a uuid, which stamps its creation at once.
    EXPECT_EQ(t.taskInfo.create_timing, -1);

    const QVariantMap report = t.taskInfo.getReportParam();
    // Eight entries: the five 64-bit ones in the loop, then the pack length, the url and the uuid.
    ASSERT_EQ(report.size(), 8);
    for (const char* key : {"_tsk_create_timing", "_tsk_firstrecv_timing", "_tsk_finishrecv_timing",
                            "_tsk_finishact_timing", "_tsk_recv_times"}) {
        // The stored type is checked as well as the value, since toLongLong would also convert an
        // int. The receive count is 64-bit while the pack length is a plain int.
        EXPECT_EQ(report.value(key).userType(), QMetaType::LongLong) << key;
        EXPECT_EQ(report.value(key).toLongLong(), -1) << key;
    }
    EXPECT_EQ(report.value("_tsk_recvpacklength").userType(), QMetaType::Int);
    EXPECT_EQ(report.value("_tsk_recvpacklength").toInt(), -1);
    EXPECT_EQ(report.value("_tsk_url").userType(), QMetaType::QString);
}

TEST(TaskRecord, PayloadKind)
{
    const cv::Mat pic(2, 3, CV_8UC1, cv::Scalar(7));
    const QJsonObject obj{{"a", 1}};
    struct Case
    {
        const char* name;
        std::function<void(CTask_FormData&)> fill;
        int kind;
    };
    // Kind 1 is JSON or an empty record, 2 is pictures with or without a body, 3 is a file, and 0
    // is a content that fits none of these. For a body alone the first key decides, and QMap sorts
    // its keys: with "a" a text and "b" an object the result is 0, the other way round it is 1.
    const Case cases[] = {
        {"nothing", [](CTask_FormData&) {}, 1},
        {"json body", [&](CTask_FormData& t) { t.body.insert("body", obj); }, 1},
        {"picture", [&](CTask_FormData& t) { t.pictures.insert("cam1", pic); }, 2},
        {"picture and body", [&](CTask_FormData& t) {
             t.pictures.insert("cam1", pic);
             t.body.insert("x", "text");
         }, 2},
        {"picture and file", [&](CTask_FormData& t) {
             t.pictures.insert("cam1", pic);
             t.files.insert("/tmp/x", QByteArray());
         }, 0},
        {"file", [](CTask_FormData& t) { t.files.insert("/tmp/x", QByteArray()); }, 3},
        {"first key not an object", [&](CTask_FormData& t) {
             t.body.insert("a", "text");
             t.body.insert("b", obj);
         }, 0},
        {"first key an object", [&](CTask_FormData& t) {
             t.body.insert("a", obj);
             t.body.insert("b", "text");
         }, 1},
        {"a map is no JSON object", [](CTask_FormData& t) { t.body.insert("body", QVariantMap{{"a", 1}}); }, 0},
    };
    for (const Case& c : cases) {
        CTask_FormData t;
        c.fill(t);
        EXPECT_EQ(t.getTaskPkgType(), c.kind) << c.name;
    }
}

TEST(TaskRecord, ProgressSlots)
{
    // The clock has to be in place before info is built, because the constructor reads the time.
    FakeClock clock(QDateTime(QDate(2024, 3, 15), QTime(14, 25, 1)));
    TcpTsk_Info info("t1");
    const qint64 created = clock.now().toMSecsSinceEpoch();
    EXPECT_EQ(info.create_timing, created);
    EXPECT_TRUE(info.url.isEmpty());

    clock.advanceMs(5);
    // A direct connection runs the slot before invokeMethod returns, so the field can be checked
    // on the next line.
    QMetaObject::invokeMethod(&info, "tskup_firstrecv_timing", Qt::DirectConnection);
    EXPECT_EQ(info.firstrecv_timing, created + 5);
    QMetaObject::invokeMethod(&info, "tskup_recv_times", Qt::DirectConnection);
    QMetaObject::invokeMethod(&info, "tskup_recv_times", Qt::DirectConnection);
    // The first head sets the count to 1 and the two calls raise it to 3.
    EXPECT_EQ(info.recv_times, 3);
    QMetaObject::invokeMethod(&info, "tskup_firstrecv_timing", Qt::DirectConnection);
    EXPECT_EQ(info.recv_times, 1) << "a second head resets the count";

    struct Case
    {
        const char* name;
        QVariantList args;
        int expected;
    };
    // The rows share one info and depend on their order: the first stores 42, and the others must
    // leave it there. Only an argument of type int is taken; a string or a 64-bit 17 is ignored,
    // although either could be converted.
    const Case cases[] = {
        {"int", {QVariant(42)}, 42},
        {"empty", {}, 42},
        {"string", {QVariant("17")}, 42},
        {"64-bit", {QVariant(qint64(17))}, 42},
    };
    for (const Case& c : cases) {
        // The call itself succeeds even when the slot ignores its argument, so the field has to be
        // checked separately.
        EXPECT_TRUE(QMetaObject::invokeMethod(&info, "tskup_chg_recvpacklength", Qt::DirectConnection,
                                              Q_ARG(QVariantList, c.args)));
        EXPECT_EQ(info.recvpacklength, c.expected) << c.name;
    }

    clock.advanceMs(7);
    QMetaObject::invokeMethod(&info, "tskup_finishrecv_timing", Qt::DirectConnection);
    QMetaObject::invokeMethod(&info, "tskup_finishact_timing", Qt::DirectConnection);
    // 5 ms before the first head and 7 ms after it make 12.
    EXPECT_EQ(info.finishrecv_timing, created + 12);
    EXPECT_EQ(info.finishact_timing, created + 12);

    // Copies carry every field, including into a record.
    CTask_FormData t;
    t.taskInfo = info;
    const QVariantMap r = CTask_FormData(t).taskInfo.getReportParam();
    EXPECT_EQ(r.value("_tsk_uuid").toString(), "t1");
    EXPECT_EQ(r.value("_tsk_recvpacklength").toInt(), 42);
    EXPECT_EQ(r.value("_tsk_create_timing").toLongLong(), created);
}
