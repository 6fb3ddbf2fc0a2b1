// The smart camera's side of the text protocol without sockets: the cell
// configuration in its string and file forms, admission and dispatch with their
// statuses, the log filter and the IO link's time stamp.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "devices/udp_scam_p6l/CamCfg.h"
#include "devices/udp_scam_p6l/CameraSideRules.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

VYN_Procotol_Struct cell(const QString& machine, VYN_Procotol_Device_Cell io, VYN_Procotol_Device_Cell main,
                         QList<VYN_Procotol_Device_Cell> subs)
{
    VYN_Procotol_Struct c;
    c.ps_machineid = machine;
    c.ps_io = io;
    c.ps_main_camera = main;
    c.ps_sub_camera = subs;
    return c;
}

struct Cfg
{
    QString machine;
    QString io, main, subs;  // "uuid;address" texts
};

QString cellText(const VYN_Procotol_Device_Cell& c) { return c.uuid.isEmpty() && c.address.isEmpty() ? "" : c.uuid + ";" + c.address; }

Cfg flat(const VYN_Procotol_Struct& c)
{
    QStringList subs;
    for (const VYN_Procotol_Device_Cell& s : c.ps_sub_camera)
        subs << s.uuid + ";" + s.address + ";" + QString::number(s.ordinal);
    return {c.ps_machineid, cellText(c.ps_io), cellText(c.ps_main_camera), subs.join('|')};
}

} // namespace

TEST(CamCfg, Writer)
{
    const VYN_Procotol_Device_Cell io{"u1", "192.168.1.20", 0}, c1{"c1", "192.168.1.10", 0};
    const struct {
        VYN_Procotol_Struct cfg;
        const char* text;
    } cases[] = {
        {cell("M1", io, c1, {{"c2", "192.168.1.11", 0}, {"c3", "192.168.1.12", 0}}),
         "(M1);(u1;192.168.1.20);(c1;192.168.1.10);(c2;192.168.1.11;c3;192.168.1.12)"},
        {{}, "();();();()"},
        // the main camera's own address is left out of group 4
        {cell("M1", io, c1, {{"c1", "192.168.1.10", 0}, {"c2", "192.168.1.11", 0}}),
         "(M1);(u1;192.168.1.20);(c1;192.168.1.10);(c2;192.168.1.11)"},
        // cells without uuid or address are left out; only the main camera's address: "()"
        {cell("", {"u1", "", 0}, {"", "192.168.1.10", 0}, {{"", "192.168.1.11", 0}, {"c3", "", 0}}),
         "();();();()"},
        {cell("M1", io, c1, {{"c1", "192.168.1.10", 0}}), "(M1);(u1;192.168.1.20);(c1;192.168.1.10);()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(camCfgString(c.cfg), QString(c.text)) << c.text;
}

TEST(CamCfg, Reader)
{
    const struct {
        const char* text;
        bool ok;
        Cfg cfg;
    } cases[] = {
        {"();();();()", true, {"", "", "", ""}},
        {"(M1);(u1);(c1;192.168.1.10);()", true, {"M1", "", "c1;192.168.1.10", ""}},
        {"(M1);(u1;a;b);(c1;192.168.1.10);(c2;192.168.1.11;c3;192.168.1.12)", true,
         {"M1", "", "c1;192.168.1.10", "c2;192.168.1.11;0|c3;192.168.1.12;0"}},
        {"(M1);();();(c2;192.168.1.11;c3)", true, {"M1", "", "", ""}},  // odd group 4
        {"(M1);();();(c2)", true, {"M1", "", "", ""}},
        {"(M1);();();(;)", true, {"M1", "", "", ";;0"}},
        {"(a);(b;c);(d;e);(f;g);(h)", true, {"a);(b;c", "d;e", "f;g", ""}},  // five groups, greedy
        {"junk(M1);(u;1.2.3.4);();()tail", true, {"M1", "u;1.2.3.4", "", ""}},
        {"(M1);(u1;192.168.1.20);(c1;192.168.1.10)", false, {}},  // three groups
        {"", false, {}},
        {"(M1);(u1);(c1);", false, {}},
    };
    for (const auto& c : cases) {
        VYN_Procotol_Struct out = cell("keep", {"k", "1.1.1.1", 0}, {}, {});
        out.ps_ip = "10.0.0.1";
        out.ps_cfgstr = "old";
        EXPECT_EQ(readCamCfgString(c.text, out), c.ok) << c.text;
        const Cfg f = flat(out);
        if (c.ok) {
            EXPECT_EQ(f.machine, c.cfg.machine) << c.text;
            EXPECT_EQ(f.io, c.cfg.io) << c.text;
            EXPECT_EQ(f.main, c.cfg.main) << c.text;
            EXPECT_EQ(f.subs, c.cfg.subs) << c.text;
            EXPECT_TRUE(out.ps_ip.isEmpty() && out.ps_cfgstr.isEmpty()) << c.text;  // a fresh record
        } else {
            EXPECT_EQ(f.machine, "keep") << c.text;
            EXPECT_EQ(out.ps_cfgstr, "old") << c.text;
        }
    }
}

TEST(CamCfg, WhatMessage22MayStore)
{
    const QString u64(64, 'u'), u65(65, 'u');
    const struct {
        QString text;
        bool ok;
    } cases[] = {
        {"(M1);(u1;192.168.1.20);(c1;192.168.1.10);(c2;192.168.1.11)", true},
        {"();();();()", true},
        {"(M1);(" + u64 + ";10.0.0.1);();()", true},
        {"(M1);(" + u65 + ";10.0.0.1);();()", false},
        {"(M1);();();(" + u65 + ";10.0.0.1;c3;10.0.0.3)", false},
        {"(M1);(u1;10.0.0);();()", false},
        {"(M1);();(c1;../../etc);()", false},
        {"(M1);();();(c2;10.0.0.2;c3;10.0.0.256)", false},
        {"(M1);(u1;);();()", true},  // an empty address is no destination
    };
    for (const auto& c : cases) {
        VYN_Procotol_Struct r;
        ASSERT_TRUE(readCamCfgString(c.text, r)) << qPrintable(c.text);
        EXPECT_EQ(camCfgAcceptable(r), c.ok) << qPrintable(c.text);
    }
}

TEST(CamCfg, FileForms)
{
    TempProgramFolder folder(false);
    const VYN_Procotol_Struct cfg = cell("M1", {"u1", "192.168.1.20", 0}, {"c1", "192.168.1.10", 0},
                                         {{"c2", "192.168.1.11", 0}, {"", "192.168.1.12", 0}, {"c1", "192.168.1.10", 0}});
    ASSERT_TRUE(saveCamCfgFile(kCamCfgFile, cfg));
    const QByteArray text = folder.readFile("camcfg.json");
    EXPECT_TRUE(text.contains("\n    \"ps_machineid\": \"M1\""));  // indented
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(o.keys(), (QStringList{"ps_io_address", "ps_io_uuid", "ps_machineid", "ps_main_camera_address",
                                     "ps_main_camera_uuid", "ps_sub_camera"}));
    EXPECT_EQ(o.value("ps_sub_camera").toArray().size(), 3);  // cells the string leaves out are written

    // Round trip through the file: ordinals count from 1.
    const VYN_Procotol_Struct back = loadCamCfgFile(kCamCfgFile);
    EXPECT_EQ(flat(back).subs, "c2;192.168.1.11;1|;192.168.1.12;2|c1;192.168.1.10;3");
    EXPECT_EQ(back.ps_cfgstr, "(M1);(u1;192.168.1.20);(c1;192.168.1.10);(c2;192.168.1.11)");
    // Round trip through the string: the kept sub cameras, ordinals back to 0.
    VYN_Procotol_Struct viaString;
    ASSERT_TRUE(readCamCfgString(camCfgString(back), viaString));
    EXPECT_EQ(flat(viaString).machine, "M1");
    EXPECT_EQ(flat(viaString).io, "u1;192.168.1.20");
    EXPECT_EQ(flat(viaString).main, "c1;192.168.1.10");
    EXPECT_EQ(flat(viaString).subs, "c2;192.168.1.11;0");

    const struct {
        const char* file;
        Cfg cfg;
        const char* cfgstr;
    } files[] = {
        {R"({"ps_machineid": "M2", "ps_sub_camera": {"ps_sub_camera_uuid": "c2"}})", {"M2", "", "", ""}, "(M2);();();()"},
        {R"({"ps_machineid": 7, "ps_io_uuid": "u1", "ps_io_address": ["x"],
             "ps_sub_camera": [5, {"ps_sub_camera_uuid": "c2", "ps_sub_camera_address": "10.0.0.2"}]})",
         {"", "u1;", "", ";;1|c2;10.0.0.2;2"}, "();();();(c2;10.0.0.2)"},
        {"{ not json", {"", "", "", ""}, "();();();()"},
    };
    for (const auto& f : files) {
        const VYN_Procotol_Struct c = camCfgFromJson(f.file);
        EXPECT_EQ(flat(c).machine, f.cfg.machine) << f.file;
        EXPECT_EQ(flat(c).io, f.cfg.io) << f.file;
        EXPECT_EQ(flat(c).subs, f.cfg.subs) << f.file;
        EXPECT_EQ(c.ps_cfgstr, QString(f.cfgstr)) << f.file;
    }
    EXPECT_EQ(loadCamCfgFile("./no-such.json").ps_cfgstr, "();();();()");
}

TEST(CameraSideRules, AdmissionAndDispatch)
{
    // This camera c1 is the main camera of a cell with IO module u1 and sub cameras c2, c3.
    const VYN_Procotol_Struct cfg = cell("M1", {"u1", "10.0.0.20", 0}, {"c1", "10.0.0.10", 0},
                                         {{"c2", "10.0.0.11", 0}, {"c3", "10.0.0.12", 0}});
    using H = CamDispatch::Handler;
    const struct {
        QString text;
        bool own;   // from one of the camera's addresses
        bool main;  // this camera is the main camera
        const char* status;
        H handler;
    } cases[] = {
        {"<S;3;u1>", false, true, "success", H::Heartbeat},
        {"<S;3;u1>", false, false, "discard", H::None},   // the IO module talks to its main camera only
        {"<S;3;u1>", true, true, "discard", H::None},     // own address
        {"<S;3>", false, false, "success", H::Heartbeat}, // empty uuid: admitted
        {"<S;3;stranger>", false, true, "discard", H::None},
        {"<s;3;u1>", false, true, "success", H::None},    // lower-case role: nothing
        {"<>", false, true, "format_error", H::None},
        {"<S3>", false, true, "format_error", H::None},   // four characters
        {"<S;3", false, true, "format_error", H::None},
        {"<S:3>", false, true, "format_error", H::None},
        {"<S;4;u1;10.0.0.99>", false, true, "success", H::NeedRepair},
        {"<S;4;u1>", false, true, "format_error", H::None},
        {"<S;4;u1;10.0.0.99;x>", false, true, "format_error", H::None},
        {"<S;4;stranger>", false, true, "discard", H::None},
        {"<S;5;u1;1,0,0,1,0,0,0,0>", false, true, "success", H::InputState},
        {"<S;7;anyone;x;y>", true, false, "success", H::StateReply},  // accepted without admission
        {"<A;21>", false, false, "success", H::Discover},
        {"<A;21;c1>", false, false, "success", H::Discover},
        {"<A;21;c9>", false, false, "discard", H::None},
        {"<A;21>", true, true, "discard", H::None},      // the main camera's own broadcast
        {"<C;21;c2;(M1);();();()>", false, true, "success", H::DiscoverReply},
        {"<C;21;c2;(M1);();();()>", false, false, "discard", H::None},  // not the main camera
        {"<C;21;c9;(M1);();();()>", false, true, "discard", H::None},   // not a configured sub camera
        {"<C;21;c2;(M1);();()>", false, true, "format_error", H::None},
        {"<C;21;c2>", false, true, "format_error", H::None},
        {"<A;22;c1;();();();()>", false, false, "success", H::ModifyCells},
        {"<A;22;;(M1);();();()>", false, false, "success", H::ModifyCells},
        {"<A;22;c9;();();();()>", false, false, "discard", H::None},
        {"<C;22;c1;();();();()>", false, false, "success", H::None},
        {"<A;99>", false, false, "success", H::None},
    };
    for (const auto& c : cases) {
        const CamDispatch d = dispatchCamDatagram(c.text, "10.0.0.50", 4242, c.own, "c1", cfg, c.main);
        EXPECT_EQ(d.status, QString(c.status)) << qPrintable(c.text) << " main " << c.main;
        EXPECT_EQ(d.handler, c.handler) << qPrintable(c.text) << " main " << c.main;
    }
    const CamDispatch d = dispatchCamDatagram(" <C;21;c2;(M1);(u;10.0.0.1);();()>\r", "10.0.0.51", 7, false, "c1", cfg, true);
    EXPECT_EQ(d.msg.ps_ip, "10.0.0.51");
    EXPECT_EQ(d.msg.ps_port, 7);
    EXPECT_EQ(d.msg.ps_main_camera.address, "10.0.0.10");
    EXPECT_EQ(d.reply.ps_uuid, "c2");
    EXPECT_EQ(d.reply.ps_ip, "10.0.0.51");
    EXPECT_EQ(d.reply.ps_io.address, "10.0.0.1");

    // A sub camera admits its main camera and its fellow sub cameras, not the IO module.
    const VYN_Procotol_Struct sub = cfg;
    EXPECT_TRUE(camAdmits("c1", "c2", sub, false));
    EXPECT_TRUE(camAdmits("c3", "c2", sub, false));
    EXPECT_FALSE(camAdmits("u1", "c2", sub, false));
    EXPECT_TRUE(camAdmits("", "c2", VYN_Procotol_Struct(), false));
    EXPECT_FALSE(camAdmits("x", "c2", VYN_Procotol_Struct(), false));
}

TEST(CameraSideRules, Message22String)
{
    const struct {
        const char* framed;
        bool ok;
        const char* s;
    } cases[] = {
        {"A;22;c1;(M1);();();()", true, "(M1);();();()"},
        {"A;22;;(M1);();();()", true, "();();()"},  // an empty uuid field swallows the first group
        {"A;22;c1;", true, ""},
        {"A;22;c1", false, ""},
        {"A;22;;", false, ""},
    };
    for (const auto& c : cases) {
        QString s = "untouched";
        EXPECT_EQ(modifyCellsString(c.framed, s), c.ok) << c.framed;
        EXPECT_EQ(s, c.ok ? QString(c.s) : QString("untouched")) << c.framed;
    }
}

TEST(CameraSideRules, LogFilterAndCounts)
{
    EXPECT_EQ(countedStatus(0), "success");
    EXPECT_EQ(countedStatus(1), "ignore");
    EXPECT_EQ(countedStatus(99), "ignore");
    EXPECT_EQ(countedStatus(100), "success");
    const QString send = "--SendMsg 10.0.0.10/4000 -> 10.0.0.20/10411 (10): ";
    EXPECT_EQ(camLogStatus(send + "<C;3;c1>", send + "<C;3;c1>"), "ignore");
    EXPECT_EQ(camLogStatus(send + "<C;4;c1;x>", send + "<C;4;c1;x>"), "ignore");
    EXPECT_EQ(camLogStatus(send + "<C;5;c1;OK>", send + "<C;5;c1;OK>"), "success");
    EXPECT_EQ(camLogStatus("format_error", "--RecvMsg ... <C;3"), "format_error");
    EXPECT_TRUE(camLogs("success"));
    EXPECT_TRUE(camLogs("format_error"));
    EXPECT_FALSE(camLogs("ignore"));
    EXPECT_FALSE(camLogs("discard"));
}

TEST(CameraSideRules, IoTimeStamp)
{
    EXPECT_EQ(ioTimeStamp(1700000012345LL), 1234);
    EXPECT_EQ(ioTimeStamp(9999999999999LL), 999999999);
    EXPECT_EQ(ioTimeStamp(10000000000000LL), 0);  // wraps every 10^10 ms
    const struct {
        int now, last;
        bool fresh;
    } cases[] = {
        {1000, 1000, true}, {1500, 1000, true}, {1501, 1000, false}, {5, 999999990, true},  // across the wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(ioStampFresh(c.now, c.last), c.fresh) << c.now << " " << c.last;
}
