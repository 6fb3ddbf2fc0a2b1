// The device text protocol without sockets: framing, the IO module's admission
// and dispatch with its statuses, output values, and the link watch.

#include "devices/textproto/IoModuleRules.h"
#include "devices/textproto/TextFrame.h"

TEST(TextFrame, Framing)
{
    const struct {
        const char* text;
        bool ok;
        QStringList fields;
    } cases[] = {
        {"<A;1>", true, {"A", "1"}},  // five characters: a valid discovery
        {" < A ; 1 ; io-1 > ", true, {"A", "1", "io-1"}},
        {"<A;1>\r", true, {"A", "1"}},
        {"<A;1>\n", false, {}},
        {"<A;1>\r\r", false, {}},
        {"<;;;>", true, {"", "", "", ""}},
        {"<A1>", false, {}},     // four characters
        {"<>", false, {}},
        {"<A;1", false, {}},
        {"A;1;x>", false, {}},
        {"<A:1>", false, {}},    // one field
        {"", false, {}},
        {"<", false, {}},
        {"<C;21;u;(M1);(a;b);();()>", true, {"C", "21", "u", "(M1)", "(a", "b)", "()", "()"}},
    };
    for (const auto& c : cases) {
        TextFrame f;
        EXPECT_EQ(readTextFrame(QString::fromLatin1(c.text), f), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(f.fields, c.fields) << c.text;
    }
    TextFrame f;
    ASSERT_TRUE(readTextFrame(" <A ;22;u;(x)>\r", f));
    EXPECT_EQ(f.framed, "A;22;u;(x)");

    EXPECT_EQ(makeTextFrame({"S", "1", "io-1", "0", "", ""}), "<S;1;io-1;0;;>");
    EXPECT_EQ(makeTextFrame({"A", "21"}), "<A;21>");
}

TEST(TextFrame, NumbersValuesAndBroadcast)
{
    EXPECT_EQ(readTextNumber("07"), 7);
    EXPECT_EQ(readTextNumber("21"), 21);
    EXPECT_EQ(readTextNumber("x1"), 0);
    EXPECT_EQ(readTextNumber(""), 0);

    const struct {
        const char* field;
        bool ok;
        QList<int> values;
    } cases[] = {
        {"1,0,1,0,1,0,1,0", true, {1, 0, 1, 0, 1, 0, 1, 0}},
        {"2,1,01,0,0,0,0,-1", true, {0, 1, 1, 0, 0, 0, 0, 0}},  // only 1 means on
        {"1,0,1,0,1,0,1", false, {}},                            // seven
        {"1,0,1,0,1,0,1,x", false, {}},                          // one not a number
        {"1,0,1,0,1,0,1,0,1", false, {}},                        // nine
        {"1,0,1,0,1,0,1,", false, {}},
    };
    for (const auto& c : cases) {
        QList<int> values = {9};
        EXPECT_EQ(readSwitchValues(c.field, values), c.ok) << c.field;
        EXPECT_EQ(values, c.ok ? c.values : QList<int>{9}) << c.field;
    }
    EXPECT_EQ(switchValuesText({1, 0, 0, 1, 0, 0, 0, 0}), "1,0,0,1,0,0,0,0");

    EXPECT_EQ(subnetBroadcast("192.168.1.77", "255.255.255.0"), "192.168.1.255");
    EXPECT_EQ(subnetBroadcast("10.1.2.3", "255.255.0.0"), "10.1.0.255");  // the fourth part only
    EXPECT_EQ(subnetBroadcast("10.1.2", "255.255.0.0"), "");
}

TEST(IoModuleRules, AdmissionAndDispatch)
{
    const QString own = "io-1", cam = "cam-1";
    const QString longUuid(65, 'u');
    using H = IoDispatch;
    const struct {
        QString text;
        const char* status;
        H::Handler handler;
    } cases[] = {
        {"<A;1>", "unknow error", H::Discover},
        {"<A;1;io-1;extra;fields>", "unknow error", H::Discover},
        {"<A;1;other>", "discard", H::None},
        {"<A;01;cam-1>", "unknow error", H::Discover},  // leading zero; the main camera's uuid
        {"<a;1>", "unknow error", H::None},             // lower-case role reaches no handler
        {"<A;x>", "unknow error", H::None},
        {"<;;;>", "unknow error", H::None},
        {"<A1>", "format_error", H::None},
        {"<A;2;;cam-9;10.0.0.9>", "unknow error", H::ModifyCells},  // empty addressee rebinds
        {"<A;2;io-1;;>", "unknow error", H::ModifyCells},            // clears the binding
        {"<A;2;io-1;cam-9>", "format_error", H::None},               // four fields
        {"<A;2;>", "format_error", H::None},
        {"<A;2;other;cam-9;10.0.0.9>", "discard", H::None},
        {"<A;2;;cam-9;10.0.0>", "format_error", H::None},            // not an address
        {"<A;2;;cam-9;$(reboot)>", "format_error", H::None},
        {"<A;2;;" + longUuid + ";10.0.0.9>", "format_error", H::None},
        {"<C;3;cam-1>", "unknow error", H::HeartbeatReply},
        {"<C;3>", "unknow error", H::HeartbeatReply},
        {"<C;3;cam-2>", "discard", H::None},
        {"<C;3;" + longUuid + ">", "format_error", H::None},
        {"<C;4;cam-1;10.0.0.3>", "unknow error", H::NeedRepairReply},
        {"<C;4;cam-1>", "unknow error", H::NeedRepairReply},
        {"<C;4;cam-1;bad>", "format_error", H::None},
        {"<C;6;cam-1;1,0,1,0,1,0,1,0>", "unknow error", H::Output},
        {"<C;6;cam-1;1,0,1,0,1,0,1>", "unknow error", H::None},       // seven values: nothing
        {"<C;6;cam-1;1,0,1,0,1,0,1,x>", "unknow error", H::None},
        {"<C;6;cam-1>", "unknow error", H::None},
        {"<C;6;cam-2;1,0,1,0,1,0,1,0>", "discard", H::None},
        {"<A;7>", "unknow error", H::GetAllState},
        {"<A;7;cam-2>", "discard", H::None},
        {"<S;1>", "unknow error", H::None},
        {"<C;5;cam-1;1,0,0,0,0,0,0,0>", "unknow error", H::None},
    };
    for (const auto& c : cases) {
        const IoDispatch d = dispatchIoDatagram(c.text, "10.0.0.3", 40000, own, cam);
        EXPECT_EQ(d.status, QString(c.status)) << qPrintable(c.text);
        EXPECT_EQ(d.handler, c.handler) << qPrintable(c.text);
    }

    const IoDispatch bind = dispatchIoDatagram("<A;2;;cam-9;10.0.0.9>", "10.0.0.4", 4242, own, cam);
    EXPECT_EQ(bind.msg.pi_ip, "10.0.0.4");
    EXPECT_EQ(bind.msg.pi_port, 4242);
    EXPECT_EQ(bind.msg.pi_maincam_uuid, "cam-9");
    EXPECT_EQ(bind.msg.pi_maincam_ip, "10.0.0.9");
    const IoDispatch repair = dispatchIoDatagram("<C;4;cam-1;10.0.0.33>", "10.0.0.3", 1, own, cam);
    EXPECT_EQ(repair.msg.pi_maincam_uuid, "cam-1");
    EXPECT_EQ(repair.msg.pi_maincam_ip, "10.0.0.33");
    EXPECT_TRUE(dispatchIoDatagram("<C;4;cam-1>", "10.0.0.3", 1, own, cam).msg.pi_maincam_uuid.isEmpty());
    EXPECT_EQ(dispatchIoDatagram("<C;6;cam-1;1,0,1,0,1,0,2,0>", "10.0.0.3", 1, own, cam).values,
              (QList<int>{1, 0, 1, 0, 1, 0, 0, 0}));

    // Nothing bound: a camera with a uuid is discarded, an empty uuid still admitted.
    EXPECT_EQ(dispatchIoDatagram("<C;6;cam-1;1,0,1,0,1,0,1,0>", "10.0.0.3", 1, own, "").status, "discard");
    EXPECT_EQ(dispatchIoDatagram("<C;6;;1,0,1,0,1,0,1,0>", "10.0.0.3", 1, own, "").handler, H::Output);
}

TEST(IoModuleRules, LinkWatch)
{
    using A = IoLinkWatch::Action;
    const qint64 t0 = 1700000000000LL;
    IoLinkWatch w;
    const struct {
        qint64 now;
        qint64 last;
        bool bound;
        int state;
        A action;
        bool changed;
    } steps[] = {
        {t0, 0, false, 0, A::None, false},         // never a reply: no change logged
        {t0 + 1000, 0, true, 1, A::Repair, false},
        {t0 + 2000, t0 + 1500, true, 2, A::Heartbeat, true},
        {t0 + 1500 + 2899, t0 + 1500, true, 2, A::Heartbeat, false},
        {t0 + 1500 + 2900, t0 + 1500, true, 1, A::Repair, true},  // 2900 ms old
        {t0 + 9000, t0 + 8990, false, 0, A::None, true},          // alive, nothing bound
    };
    for (const auto& s : steps) {
        const IoLinkWatch::Step r = w.tick(s.now, s.last, s.bound);
        EXPECT_EQ(r.linkState, s.state) << s.now - t0;
        EXPECT_EQ(r.action, s.action) << s.now - t0;
        EXPECT_EQ(r.aliveChanged, s.changed) << s.now - t0;
    }
}
