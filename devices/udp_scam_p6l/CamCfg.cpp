/*
 * Converts the camera configuration between its record, the one-line string and the JSON file.
 * Reading is lenient and does not judge the values; camCfgAcceptable is a separate check that the
 * readers leave to their callers. The string is derived from the record and is not stored in the
 * file, so the JSON readers rebuild ps_cfgstr, while readCamCfgString leaves it unset for the
 * caller to fill.
 */
#include "devices/udp_scam_p6l/CamCfg.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include "devices/textproto/TextFrame.h"
#include "devices/udp/NetHelpers.h"

namespace {

// A cell with only one of its two parts is written as "()", so the string drops a uuid without an
// address although the JSON keeps it.
QString cellGroup(const VYN_Procotol_Device_Cell& cell)
{
    if (cell.uuid.isEmpty() || cell.address.isEmpty())
        return "()";
    return "(" + cell.uuid + ";" + cell.address + ")";
}

// "uuid;address" into a cell; any other count of parts leaves it empty.
VYN_Procotol_Device_Cell readCell(const QString& group)
{
    const QStringList parts = group.split(';');
    if (parts.size() != 2)
        return {};
    return {parts[0], parts[1], 0};
}

bool cellAcceptable(const VYN_Procotol_Device_Cell& cell)
{
    return cell.uuid.size() <= kTextMaxUuid && (cell.address.isEmpty() || isDottedIPv4(cell.address));
}

QString textOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

QString camCfgString(const VYN_Procotol_Struct& cfg)
{
    QString s = "(" + cfg.ps_machineid + ");";
    s += cellGroup(cfg.ps_io) + ";";
    s += cellGroup(cfg.ps_main_camera) + ";";
    QStringList subs;
    for (const VYN_Procotol_Device_Cell& c : cfg.ps_sub_camera)
        if (!c.uuid.isEmpty() && !c.address.isEmpty() && c.address != cfg.ps_main_camera.address)
            subs << c.uuid + ";" + c.address;
    return s + "(" + subs.join(';') + ")";
}

bool readCamCfgString(const QString& text, VYN_Procotol_Struct& out)
{
    // The pattern is not anchored, so text around the groups is ignored. With five groups
    // "(a);(b);(c);(d);(e)" the first capture takes the surplus and becomes "a);(b".
    static const QRegularExpression pattern(R"(\((.*)\);\((.*)\);\((.*)\);\((.*)\))");
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    VYN_Procotol_Struct r;
    r.ps_machineid = m.captured(1);
    r.ps_io = readCell(m.captured(2));
    r.ps_main_camera = readCell(m.captured(3));
    const QStringList subs = m.captured(4).split(';');
    if (subs.size() > 1 && subs.size() % 2 == 0)
        for (int i = 0; i < subs.size(); i += 2)
            r.ps_sub_camera.append({subs[i], subs[i + 1], 0});
    out = r;
    return true;
}

bool camCfgAcceptable(const VYN_Procotol_Struct& cfg)
{
    if (!cellAcceptable(cfg.ps_io) || !cellAcceptable(cfg.ps_main_camera))
        return false;
    for (const VYN_Procotol_Device_Cell& c : cfg.ps_sub_camera)
        if (!cellAcceptable(c))
            return false;
    return true;
}

VYN_Procotol_Struct camCfgFromJson(const QByteArray& text)
{
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    VYN_Procotol_Struct cfg;
    cfg.ps_machineid = textOf(o, "ps_machineid");
    cfg.ps_io = {textOf(o, "ps_io_uuid"), textOf(o, "ps_io_address"), 0};
    cfg.ps_main_camera = {textOf(o, "ps_main_camera_uuid"), textOf(o, "ps_main_camera_address"), 0};
    const QJsonValue subs = o.value("ps_sub_camera");
    if (subs.isArray()) {
        const QJsonArray a = subs.toArray();
        for (int i = 0; i < a.size(); ++i) {
            const QJsonObject e = a[i].toObject();  // not an object: an empty cell
            // The third value is the entry's position counted from 1, and entries that are not
            // objects count too.
            cfg.ps_sub_camera.append(
                {textOf(e, "ps_sub_camera_uuid"), textOf(e, "ps_sub_camera_address"), i + 1});
        }
    }
    // Must come last, because the string is built from the cells filled in above.
    cfg.ps_cfgstr = camCfgString(cfg);
    return cfg;
}

QByteArray camCfgJson(const VYN_Procotol_Struct& cfg)
{
    QJsonObject o;
    o.insert("ps_machineid", cfg.ps_machineid);
    o.insert("ps_io_uuid", cfg.ps_io.uuid);
    o.insert("ps_io_address", cfg.ps_io.address);
    o.insert("ps_main_camera_uuid", cfg.ps_main_camera.uuid);
    o.insert("ps_main_camera_address", cfg.ps_main_camera.address);
    QJsonArray subs;
    // Writes each sub camera, including those that camCfgString leaves out.
    for (const VYN_Procotol_Device_Cell& c : cfg.ps_sub_camera)
        subs.append(QJsonObject{{"ps_sub_camera_uuid", c.uuid}, {"ps_sub_camera_address", c.address}});
    o.insert("ps_sub_camera", subs);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

VYN_Procotol_Struct loadCamCfgFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        VYN_Procotol_Struct empty;
        empty.ps_cfgstr = camCfgString(empty);
        return empty;
    }
    return camCfgFromJson(f.readAll());
}

bool saveCamCfgFile(const QString& path, const VYN_Procotol_Struct& cfg)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The result of write needs no check here: after a write error commit returns false and the
    // old file stays as it was.
    f.write(camCfgJson(cfg));
    return f.commit();
}
