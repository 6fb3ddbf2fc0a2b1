/*
 * Feeds hand-built HTTP heads and bodies to SCI_ExecObj_Recv and checks what it reads from them,
 * which messages it accepts and which record getFormData gives. A reader gets its head at
 * construction, without the closing blank line, then body bytes through addBody;
 * analysisIntegrality has to be asked before the record's body is used, as the tests do. The
 * helpers at the top assemble multipart bodies, so a case need only state names and contents. The
 * round trip test goes the other way as well: it serialises records with wireBytes and compares
 * what a FramerProbe makes of those bytes.
 */
#include "NetCore/message/SCI_ExecObj_Recv.h"
#include "NetCore/message/SCI_ExecObj_Send.h"
#include "NetTestUtil.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Serves both as the delimiter line that part() writes and as the boundary announced in the head
// by decodeMultipart. The two must stay byte for byte equal, with no extra dashes put before the
// delimiter.
const QByteArray B = "------------------------tcpservreactor";

// The empty line ends the part's headers, and the last CRLF belongs to the framing, not to the
// content. The picture cases rely on that: a part given 12 bytes must count as 12, not 14.
QByteArray part(const QByteArray& headers, const QByteArray& content)
{
    return B + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
}

QByteArray jsonPart(const QByteArray& name, const QByteArray& json)
{
    return part("Content-Disposition: form-data; name=\"" + name + "\"\r\nContent-Type: application/json", json);
}

// The name given here is what a picture description refers to in its "datakey".
QByteArray octetPart(const QByteArray& name, const QByteArray& bytes)
{
    return part("Content-Disposition: form-data; name=\"" + name + "\"\r\nContent-Type: application/octet-stream",
                bytes);
}

// Decodes one multipart body as a reply would carry it.
CTask_FormData decodeMultipart(const QByteArray& parts)
{
    // The body ends with one more boundary line, so the last part is delimited like those before
    // it. Content-Length below is taken from this finished body; taken from parts alone it would
    // be too small.
    const QByteArray body = parts + B + "\r\n";
    SCI_ExecObj_Recv r("HTTP/1.1 200 OK\r\nContent-Type: multipart/form-data;boundary=" + B
                           + "\r\nContent-Length: " + QByteArray::number(body.size()),
                       3);
    r.addBody(body);
    // This has to be EXPECT, because the fatal ASSERT macros only compile in functions that return
    // void.
    EXPECT_TRUE(r.analysisIntegrality());
    return r.getFormData();
}

// Builds a picture description. Each arg() call fills the lowest marker left, so the calls follow
// the JSON order (channels, key, height, width) and not the parameter order: matinfo("d",
// 1431655766, 3, 1) gives size_height 3 and size_width 1431655766. Swapping two calls would swap
// the fields without any error.
QByteArray matinfo(const QByteArray& key, int w, int h, int c)
{
    return QString(R"({"channels":%1,"data_type":"data_type","datakey":"%2","size_height":%3,"size_width":%4})")
        .arg(c)
        .arg(QString::fromUtf8(key))
        .arg(h)
        .arg(w)
        .toUtf8();
}

} // namespace

TEST(MessageReader, HeadFields)
{
    struct Case
    {
        const char* head;
        QString method, url, uuid, contentType;
        int contentLength;
        bool isResponse;
    };
    // The rows pin down the parsing of odd heads. Content-Type keeps the space after its colon,
    // while the uuid loses all its spaces ("smart cam # 1 " becomes "smartcam#1") and keeps its
    // colons. A length may have blanks around it, but "12abc" counts as 0 and -5 is kept as it is.
    // A request line with only two words leaves method and url empty, yet its headers are still
    // read.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nUser-Agent: a1\r\nContent-Type: application/json\r\nContent-Length: 5",
         "Response", "", "a1", " application/json", 5, true},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 0", "Response", "", "", "", 0, true},
        {"GET /inline/bymain/heartbeat HTTP/1.1\r\nHost: x", "GET", "/inline/bymain/heartbeat", "", "", 0, false},
        {"POST /x HTTP/1.1\r\nUser-Agent: smart cam # 1 \r\n", "POST", "/x", "smartcam#1", "", 0, false},
        {"POST /x HTTP/1.1\r\nX-User-Agent: id:with:colons", "POST", "/x", "id:with:colons", "", 0, false},
        {"POST /x HTTP/1.1\r\nContent-Length:   12  ", "POST", "/x", "", "", 12, false},
        {"POST /x HTTP/1.1\r\nContent-Length: 12abc", "POST", "/x", "", "", 0, false},
        {"POST /x HTTP/1.1\r\nContent-Length: -5", "POST", "/x", "", "", -5, false},
        {"POST /x HTTP/1.1\r\nContent-Length:", "POST", "/x", "", "", 0, false},
        {"POST HTTP/1.1\r\nContent-Length: 3", "", "", "", "", 3, false},
    };
    for (const Case& c : cases) {
        SCI_ExecObj_Recv r(QByteArray(c.head), 9);
        EXPECT_EQ(r.method, c.method) << c.head;
        EXPECT_EQ(r.url, c.url) << c.head;
        EXPECT_EQ(r.uuid, c.uuid) << c.head;
        EXPECT_EQ(r.contentType, c.contentType) << c.head;
        EXPECT_EQ(r.contentLength, c.contentLength) << c.head;
        EXPECT_EQ(r.isResponse, c.isResponse) << c.head;
        const CTask_FormData t = r.getFormData();
        // The record says "POST" even for the GET and response rows; the method from the head is
        // found only in the reader.
        EXPECT_EQ(t.method, "POST") << c.head;
        EXPECT_EQ(t.url, c.url) << c.head;
        EXPECT_EQ(t.uuid, c.uuid) << c.head;
        EXPECT_EQ(t.sessionIndex, 9);
    }
}

TEST(MessageReader, CompletenessAndRefusals)
{
    // Without a Content-Length nothing is awaited, so a GET is complete before any addBody call.
    SCI_ExecObj_Recv get("GET /ping HTTP/1.1\r\nUser-Agent: g", 1);
    EXPECT_LE(get.getNeedLength(), 0);
    EXPECT_TRUE(get.analysisIntegrality());
    EXPECT_TRUE(get.getFormData().body.isEmpty());

    // The ten announced bytes come as two chunks of five. After the first the message is
    // incomplete; after the second the needed length has gone from 10 to 0 and the joined text
    // parses as JSON.
    SCI_ExecObj_Recv post("POST /x HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 10", 1);
    EXPECT_EQ(post.getNeedLength(), 10);
    post.addBody("{\"a\":");
    EXPECT_FALSE(post.analysisIntegrality());
    post.addBody("true}");
    EXPECT_EQ(post.getNeedLength(), 0);
    ASSERT_TRUE(post.analysisIntegrality());
    EXPECT_TRUE(bodyObject(post.getFormData()).value("a").toBool());

    struct Case
    {
        const char* name;
        QByteArray head;
        QByteArray body;
        bool accepted;
    };
    // Acceptance depends on method, url, type and body together. The same JSON type is refused
    // with an empty body and accepted with "{}", whereas PUT passes with no body and a type that
    // is refused for POST.
    const Case cases[] = {
        {"charset parameter", "POST /x HTTP/1.1\r\nContent-Type: application/json; charset=utf-8", "", false},
        {"charset parameter with body", "POST /x HTTP/1.1\r\nContent-Type: application/json; charset=utf-8", "{}", true},
        {"other method", "DELETE /x HTTP/1.1\r\nContent-Type: application/json", "{}", false},
        {"request without url", "POST HTTP/1.1\r\nContent-Type: application/json", "{}", false},
        {"unknown type", "POST /x HTTP/1.1\r\nContent-Type: text/plain", "hi", false},
        {"multipart without boundary", "POST /x HTTP/1.1\r\nContent-Type: multipart/form-data", "x", false},
        {"broken JSON", "HTTP/1.1 200 OK\r\nContent-Type: application/json", "{\"a\":", false},
        {"PUT needs no body", "PUT /x HTTP/1.1\r\nContent-Type: text/plain", "", true},
    };
    for (const Case& c : cases) {
        // The announced length equals the body's size in every row, so a refusal cannot come from
        // bytes still awaited.
        SCI_ExecObj_Recv r(c.head + "\r\nContent-Length: " + QByteArray::number(c.body.size()), 1);
        r.addBody(c.body);
        EXPECT_EQ(r.analysisIntegrality(), c.accepted) << c.name;
    }

    // A JSON array is valid and accepted, but the record still holds an object under "body", and
    // that object is empty: the elements 1 and 2 are not kept.
    SCI_ExecObj_Recv array("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5", 1);
    array.addBody("[1,2]");
    ASSERT_TRUE(array.analysisIntegrality());
    EXPECT_EQ(array.getFormData().body.value("body").userType(), QMetaType::QJsonObject);
    EXPECT_TRUE(bodyObject(array.getFormData()).isEmpty());

    SCI_ExecObj_Recv octets("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 4", 1);
    // The explicit size is needed because the first byte is zero; without it the array would be
    // built as an empty string.
    octets.addBody(QByteArray("\x00\x01\x02\x03", 4));
    ASSERT_TRUE(octets.analysisIntegrality());
    // A raw body has no name of its own, so it is filed under the null string as key.
    EXPECT_EQ(octets.getFormData().files, (QMap<QString, QByteArray>{{QString(), QByteArray("\x00\x01\x02\x03", 4)}}));
}

// An announced body beyond the limit, or a length too large for 64 bits, is
// refused instead of being waited for.
TEST(MessageReader, OversizedContentLength)
{
    // The limit is 268435456 bytes, 256 x 1024 x 1024. The first value is one above it, the second
    // does not fit 64 bits, and the third is 2^32 + 6, which would pass as a harmless 6 if it were
    // cut to 32 bits.
    for (const char* length : {"268435457", "99999999999999999999999", "4294967302"}) {
        SCI_ExecObj_Recv r(QByteArray("POST /x HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: ") + length, 1);
        EXPECT_TRUE(r.isOversized()) << length;
        EXPECT_FALSE(r.analysisIntegrality()) << length;
    }
    // A length exactly at the limit is still allowed, and with no body added yet all of it is
    // outstanding.
    SCI_ExecObj_Recv atLimit("POST /x HTTP/1.1\r\nContent-Length: 268435456", 1);
    EXPECT_FALSE(atLimit.isOversized());
    EXPECT_EQ(atLimit.getNeedLength(), 268435456);
}

TEST(MessageReader, RoundTripOfEveryPayloadKind)
{
    // JSON request and reply.
    {
        FramerProbe probe;
        const QJsonObject obj{{"a", 1}, {"s", QString::fromUtf8("模具")}};
        CTask_FormData reply;
        reply.uuid = "r1";
        reply.body.insert("body", obj);
        // Both messages go in as one run of bytes, so the framer has to find where the request
        // ends and the reply begins.
        probe.feed(wireBytes(jsonRequest("/inline/x", obj, "q1")) + wireBytes(reply));
        ASSERT_EQ(probe.records.size(), 2);
        EXPECT_EQ(probe.records[0].url, "/inline/x");
        EXPECT_EQ(probe.records[0].uuid, "q1");
        EXPECT_EQ(bodyObject(probe.records[0]), obj);
        EXPECT_EQ(probe.records[1].url, "");
        EXPECT_EQ(probe.records[1].uuid, "r1");
        // A reply's object comes back wrapped: code 0, msg "OK" and the object itself under
        // "result". The request's object above returns unwrapped.
        const QJsonObject answer = bodyObject(probe.records[1]);
        EXPECT_EQ(answer.value("code").toInt(), 0);
        EXPECT_EQ(answer.value("msg").toString(), "OK");
        EXPECT_EQ(answer.value("result").toObject(), obj);
    }
    // Multipart with a JSON entry, a grey and a colour picture.
    {
        // Height and width differ in both pictures, so exchanging them anywhere on the way would
        // give a matrix of another shape. The upper limit of randu is exclusive, hence 256 to
        // reach the byte value 255.
        cv::Mat grey(3, 5, CV_8UC1);
        cv::randu(grey, 0, 256);
        cv::Mat colour(4, 2, CV_8UC3);
        cv::randu(colour, 0, 256);
        CTask_FormData t;
        t.url = "/pic";
        t.uuid = "m1";
        t.body.insert("info", QJsonObject{{"camera", 2}});
        t.pictures.insert("cam1", grey);
        t.pictures.insert("cam2", colour);
        FramerProbe probe;
        probe.feed(wireBytes(t));
        ASSERT_EQ(probe.records.size(), 1);
        const CTask_FormData got = probe.records[0];
        EXPECT_EQ(got.body.keys(), QStringList{"info"});
        EXPECT_EQ(got.body.value("info").toJsonObject().value("camera").toInt(), 2);
        // A picture returns under its name with "-matinfo" appended, so the keys differ from those
        // inserted above. ASSERT stops here if one is missing, before the matrices are looked up
        // and compared.
        ASSERT_EQ(got.pictures.keys(), (QStringList{"cam1-matinfo", "cam2-matinfo"}));
        const cv::Mat g = got.pictures.value("cam1-matinfo");
        const cv::Mat c = got.pictures.value("cam2-matinfo");
        EXPECT_EQ(g.type(), CV_8UC1);
        EXPECT_EQ(c.type(), CV_8UC3);
        // The infinity norm is the largest difference between two elements, so 0 means that every
        // pixel is equal.
        EXPECT_EQ(cv::norm(g, grey, cv::NORM_INF), 0);
        EXPECT_EQ(cv::norm(c, colour, cv::NORM_INF), 0);
    }
    // File reply.
    {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        // Sixteen bytes repeated 9000 times make 144000 bytes. They contain zero bytes, blank
        // lines and text like the start of a reply, so the receiver must go by the announced
        // length and not search the content for an end.
        const QByteArray content = QByteArray("\x00\xff\r\n\r\nHTTP/1.1 zz", 16).repeated(9000);
        file.write(content);
        // The reply names the file only by its path, so the buffered bytes must reach the disk
        // before wireBytes runs.
        file.flush();
        CTask_FormData reply;
        reply.uuid = "f1";
        // The key is the path and the value stays empty; the content sent is that of the file. The
        // path does not come back: below, the bytes are found under the null string.
        reply.files.insert(file.fileName(), QByteArray());
        FramerProbe probe;
        probe.feed(wireBytes(reply));
        ASSERT_EQ(probe.records.size(), 1);
        EXPECT_EQ(probe.records[0].uuid, "f1");
        EXPECT_EQ(probe.records[0].files.value(QString()), content);
    }
}

TEST(MessageReader, MultipartParts)
{
    // A text part becomes a string; a part without a name or blank line is skipped.
    CTask_FormData t = decodeMultipart(
        part("Content-Disposition: form-data; name=\"note\"\r\nContent-Type: text/plain", "hello")
        + part("Content-Disposition: form-data; name=\"plain\"", QByteArray("abc\0def", 7))
        + part("Content-Type: application/json", "{\"a\":1}")
        + B + "\r\nContent-Disposition: form-data; name=\"noblank\"\r\n"
        + jsonPart("bad", "{oops") + jsonPart("obj", "{\"k\":\"v\"}")
        + part("Content-Disposition: form-data; name=\"x\"; filename=\"f.bin\"\r\nContent-Type: application/json",
               "{\"f\":1}"));
    EXPECT_EQ(t.body.value("note").userType(), QMetaType::QString);
    EXPECT_EQ(t.body.value("note").toString(), "hello");
    // Seven bytes were sent, but the text ends at the first zero byte. This part also shows that a
    // part without a Content-Type is taken as text.
    EXPECT_EQ(t.body.value("plain").toString(), "abc");
    EXPECT_EQ(t.body.value("obj").toJsonObject().value("k").toString(), "v");
    EXPECT_TRUE(t.body.contains("f.bin")) << "the greedy pattern takes the filename";
    // Comparing the whole key list also proves what is absent: the nameless part, "noblank" and
    // the broken JSON of "bad". QMap returns its keys sorted, hence this order.
    EXPECT_EQ(t.body.keys(), (QStringList{"f.bin", "note", "obj", "plain"}));
    EXPECT_TRUE(t.pictures.isEmpty());

    // Picture descriptions that do not fit their bytes yield nothing.
    struct Case
    {
        const char* name;
        QByteArray info;
        QByteArray bytes;
        bool picture;
    };
    // A picture needs height x width x channels bytes, here 2 x 2 x 3 = 12. Most refused rows
    // supply just the count that careless arithmetic would expect, so that only the intended check
    // can stop them: 65536 x 65536 wraps to 0 in 32 bits and comes with no bytes, the largest
    // sizes wrap to 3, -2 x -2 gives 4, and 1.5 x 2 gives 3.
    const Case cases[] = {
        {"fits", matinfo("d", 2, 2, 3), QByteArray(12, 'x'), true},
        {"one byte short", matinfo("d", 2, 2, 3), QByteArray(11, 'x'), false},
        {"one byte long", matinfo("d", 2, 2, 3), QByteArray(13, 'x'), false},
        // 3 x 1431655766 wraps to 2 in 32 bits: must not pass as 2 bytes.
        {"32-bit wrap", matinfo("d", 1431655766, 3, 1), QByteArray(2, 'x'), false},
        {"65536 squared", matinfo("d", 65536, 65536, 1), QByteArray(), false},
        // Beyond 64 bits: refused without overflowing.
        {"largest sizes, 3 channels", matinfo("d", 2147483647, 2147483647, 3), QByteArray(3, 'x'), false},
        {"four channels", matinfo("d", 1, 1, 4), QByteArray(4, 'x'), false},
        {"zero width", matinfo("d", 0, 2, 1), QByteArray(), false},
        {"negative", matinfo("d", -2, -2, 1), QByteArray(4, 'x'), false},
        {"fractional", R"({"channels":1,"data_type":"data_type","datakey":"d","size_height":1.5,"size_width":2})",
         QByteArray(3, 'x'), false},
        {"other data key", matinfo("e", 2, 2, 1), QByteArray(4, 'x'), false},
    };
    for (const Case& c : cases) {
        const CTask_FormData got = decodeMultipart(jsonPart("cam-matinfo", c.info) + octetPart("d", c.bytes));
        EXPECT_EQ(got.pictures.size(), c.picture ? 1 : 0) << c.name;
        // A description with the "-matinfo" name is used up even when its picture is refused; it
        // does not fall back into the body.
        EXPECT_TRUE(got.body.isEmpty()) << c.name;
    }

    // A JSON object without "data_type", or whose name lacks "-matinfo", stays in the body.
    const CTask_FormData plain = decodeMultipart(jsonPart("cam", matinfo("d", 1, 1, 1)) + octetPart("d", "x"));
    EXPECT_TRUE(plain.pictures.isEmpty());
    EXPECT_TRUE(plain.body.contains("cam"));
}

// The part-name scan must find what the pattern .*name="(\S+)".* finds.
TEST(MessageReader, PartNameMatchesThePattern)
{
    // The delimiter "re" is required: the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    const QRegularExpression pattern(R"re(.*name="(\S+)".*)re");
    // The leading .* is greedy, so the last usable name=" on a line wins: name="a"name="b" gives
    // b. If the last one fails, an earlier one is taken: filename="b c" has a blank before its
    // closing quote, so the result is a. The capture runs to the last quote before a blank, so
    // name="x""y" gives x""y. A dot does not cross a line feed, but the search goes on in later
    // lines.
    const QByteArray cases[] = {
        "Content-Disposition: form-data; name=\"cam1\"\r\nContent-Type: x\r\n\r\nbody",
        "Content-Disposition: form-data; name=\"a\"; filename=\"b c\"",
        "Content-Disposition: form-data; name=\"a\"; filename=\"bc\"",
        "name=\"a b\" name=\"c\"",
        "name=\"\"",
        "name=\"x\"\"y\" tail",
        "name=\"x y\"",
        "no name here\r\nsecond name=\"late\"\r\n",
        "first\rname=\"cr\"",
        "nam=\"x\"\nname=\"ok\"\n",
        "name=\"name=\"inner\"\"",
        QByteArray("name=\"before\0after\"", 20),
        QByteArray("xx\0 name=\"hidden\"", 17),
        "name=\"\xe6\xa8\xa1\xe5\x85\xb7\"",
        "name=\"unterminated",
        "",
        "\r\n\r\nname=\"deep\"",
        "name=\"tab\there\"",
        "name=\"a\"name=\"b\"",
    };
    for (const QByteArray& c : cases) {
        // The reference text is cut at the first zero byte, as partName is expected to do despite
        // the full size it receives. For "before\0after" the closing quote is lost, so there is no
        // match and the expected name is empty.
        const int nul = c.indexOf('\0');
        const QString text = QString::fromUtf8(c.constData(), nul < 0 ? c.size() : nul);
        const QRegularExpressionMatch m = pattern.match(text);
        const QString expected = m.hasMatch() ? m.captured(1) : QString();
        EXPECT_EQ(SCI_ExecObj_Recv::partName(c.constData(), c.size()), expected) << c.toStdString();
    }
}
