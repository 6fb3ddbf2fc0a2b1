// The server link against a companion that shares none of the project's code:
// a small Python peer on loopback that reads and writes the message format by
// itself, so that a fault shared by the link's writer and reader cannot hide.

#include "LinkFixture.h"
#include "tests/support/FindPython.h"

#include <QJsonArray>
#include <QProcess>

using namespace linktest;

namespace {

// Prints its port, serves one connection until it closes, then prints what it
// read as one JSON array. Heartbeats are answered with every flag set except
// "needokimg", which is set from the second heartbeat on; anything else gets
// an empty result. Each reply goes out in two writes, head and body.
const char* kCompanion = R"PY(
import json, socket, sys
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(1)
srv.settimeout(30)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()
conn.settimeout(30)
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
buf = b""
seen = []
heartbeats = 0

def more():
    global buf
    data = conn.recv(65536)
    if not data:
        print(json.dumps(seen), flush=True)
        sys.exit(0 if not buf else 3)
    buf += data

while True:
    while b"\r\n\r\n" not in buf:
        more()
    head, buf = buf.split(b"\r\n\r\n", 1)
    lines = head.decode("utf-8").split("\r\n")
    fields = [line.split(": ", 1) for line in lines[1:]]
    headers = dict(fields)
    length = int(headers["Content-Length"])
    while len(buf) < length:
        more()
    body, buf = buf[:length], buf[length:]
    text = body.decode("utf-8")
    obj = json.loads(text)
    path = lines[0].split(" ")[1]
    seen.append({"line": lines[0], "names": [f[0] for f in fields], "type": headers["Content-Type"],
                 "uuid": headers["User-Agent"], "canonical":
                 json.dumps(obj, separators=(",", ":"), sort_keys=True, ensure_ascii=False) == text,
                 "body": obj})
    result = {}
    if path == "/inline/bymain/heartbeat":
        heartbeats += 1
        result = {"cntserver": True, "register": True, "needokimg": heartbeats >= 2, "needvideo": False}
    answer = json.dumps({"code": 0, "msg": "OK", "result": result}, ensure_ascii=False).encode("utf-8")
    conn.sendall(("HTTP/1.1 200 OK\r\nUser-Agent: %s\r\nContent-Type: application/json\r\n"
                  "Content-Length: %d\r\n\r\n" % (headers["User-Agent"], len(answer))).encode("utf-8"))
    conn.sendall(answer)
)PY";

} // namespace

TEST_F(LinkFixture, ACompanionWithItsOwnCodecUnderstandsTheLink)
{
    const QString python = testsupport::findPython3();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";
    QProcess companion;
    companion.start(python, {"-c", kCompanion});
    ASSERT_TRUE(waitUntil([&] { return companion.canReadLine(); }, 30000));
    const int port = companion.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    qputenv("MOLDMONITOR_COMPANION_PORT", QByteArray::number(port));

    startLink();
    // The link reads the companion's reply.
    ASSERT_TRUE(heartbeat([&] { return link->isAllowSnd() == 1; }));
    EXPECT_FALSE(link->needOkImage());
    const QJsonObject line = QJsonDocument::fromJson(
                                 u8R"({"recordtime": "2024-03-01 08:00:00", "recordpassword": "操作员", "remarks": "开始检测"})")
                                 .object();
    link->sndRecordOperate(line);
    // Replies come in order: the second heartbeat's comes after the record line.
    ASSERT_TRUE(heartbeat([&] { return link->needOkImage(); }));

    link.reset(); // the connection closes; the companion tells what it read
    ASSERT_TRUE(waitUntil([&] { return companion.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(companion.exitCode(), 0) << companion.readAllStandardError().toStdString();
    const QJsonArray seen = QJsonDocument::fromJson(companion.readAllStandardOutput()).array();

    const QStringList paths{ServerLink::kPathHeartbeat, ServerLink::kPathRecordOperate, ServerLink::kPathHeartbeat};
    ASSERT_EQ(seen.size(), paths.size());
    for (int i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject request = seen[i].toObject();
        EXPECT_EQ(request.value("line").toString(), "POST " + paths[i] + " HTTP/1.1");
        EXPECT_EQ(request.value("names").toArray(), (QJsonArray{"User-Agent", "Content-Type", "Content-Length"}));
        EXPECT_EQ(request.value("type").toString(), "application/json");
        EXPECT_TRUE(request.value("uuid").toString().startsWith("smartcam#"));
        EXPECT_TRUE(request.value("canonical").toBool()) << "compact JSON, keys in ascending order";
    }
    EXPECT_EQ(seen[1].toObject().value("body").toObject(), line);
}
