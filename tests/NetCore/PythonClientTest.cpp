// An independent client: Python's http.client talks to the server reactor.

#include "NetTestUtil.h"
#include "tests/support/FindPython.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

const char* kScript = R"PY(
import http.client, json, sys
port = int(sys.argv[1])
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
out = []
def take(resp):
    data = resp.read()
    out.append({"status": resp.status, "reason": resp.reason,
                "ua": resp.getheader("User-Agent"),
                "ctype": resp.getheader("Content-Type"),
                "length": int(resp.getheader("Content-Length")),
                "bytes": len(data),
                "body": json.loads(data.decode("utf-8"))})
payload = json.dumps({"a": 1, "s": "\u6a21\u5177"}, ensure_ascii=False).encode("utf-8")
conn.request("POST", "/inline/echo", body=payload,
             headers={"Content-Type": "application/json", "User-Agent": "py-1"})
take(conn.getresponse())
conn.request("GET", "/inline/ping", headers={"User-Agent": "py-2"})
take(conn.getresponse())
print(json.dumps(out))
)PY";

} // namespace

TEST(PythonClient, JsonPostAndGetOverHttpClient)
{
    const QString python = testsupport::findPython3();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";

    TestServer server;
    server.onRequest = [&server](const CTask_FormData& req) {
        QJsonObject result{{"url", req.url}};
        // Only a request that brought a body gets "got", so its absence shows that the GET arrived
        // without one.
        if (req.body.contains("body"))
            result.insert("got", bodyObject(req));
        server.reply(req, result);
    };

    QProcess py;
    py.start(python, {"-c", kScript, QString::number(server.port())});
    // This wait runs no event loop in the test thread, so the replies cannot depend on it. It
    // outlasts the script's 10 s socket timeout, so a stalled server shows up as a Python
    // traceback below.
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray replies = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(replies.size(), 2);

    for (int i = 0; i < 2; ++i) {
        const QJsonObject r = replies[i].toObject();
        EXPECT_EQ(r.value("status").toInt(), 200);
        EXPECT_EQ(r.value("reason").toString(), "OK");
        // The server returns the request's User-Agent as the task id: reply 0 must carry "py-1",
        // reply 1 "py-2".
        EXPECT_EQ(r.value("ua").toString(), QString("py-%1").arg(i + 1));
        EXPECT_EQ(r.value("ctype").toString(), "application/json");
        EXPECT_EQ(r.value("length").toInt(), r.value("bytes").toInt());
        EXPECT_EQ(r.value("body").toObject().value("code").toInt(), 0);
        EXPECT_EQ(r.value("body").toObject().value("msg").toString(), "OK");
    }
    const QJsonObject post = replies[0].toObject().value("body").toObject().value("result").toObject();
    EXPECT_EQ(post.value("url").toString(), "/inline/echo");
    // The two characters travel as six UTF-8 bytes each way, so a length counted in characters
    // would break this.
    EXPECT_EQ(post.value("got").toObject(), (QJsonObject{{"a", 1}, {"s", QString::fromUtf8("模具")}}));
    const QJsonObject get = replies[1].toObject().value("body").toObject().value("result").toObject();
    EXPECT_EQ(get.value("url").toString(), "/inline/ping");
    EXPECT_FALSE(get.contains("got"));
    EXPECT_EQ(server.requestCount(), 2);
}
