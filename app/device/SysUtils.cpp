#include "app/device/SysUtils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include <optional>
#include <sys/time.h>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "app/Globals.h"

const char* kCompanionVersion = "17.5.0.0";

namespace {
QByteArray readMounts()
{
    QFile f("/proc/mounts");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    const int nul = all.indexOf('\0');
    return nul >= 0 ? all.left(nul) : all;
}
}  // namespace

QString FindAUCandidate(const QString& blkidOutput)
{
    QString text = blkidOutput;
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    QString systemDisk;
    QStringList candidates;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QString dev = line.section(':', 0, 0);
        if (line.contains("TYPE=\"ext4\"")) {
            QString prefix = dev;
            while (!prefix.isEmpty() && prefix.back().isDigit())
                prefix.chop(1);
            systemDisk = prefix;
        } else if (line.contains("TYPE=\"vfat\"") || line.contains("TYPE=\"ntfs\"")
                   || line.contains("TYPE=\"exfat\"")) {
            if (!systemDisk.isEmpty() && !dev.contains(systemDisk))
                candidates << dev;
        }
    }
    return candidates.isEmpty() ? QString() : candidates.first();
}

QString FindAU()
{
    if (!DeviceGate::panelMode()) {
        // Sandbox: a folder named by MOLDMONITOR_USB_DIR stands in for the disk's
        // root; the mount the panel would do is recorded by the gate.
        const QString standIn = qEnvironmentVariable("MOLDMONITOR_USB_DIR");
        if (!standIn.isEmpty() && QFileInfo(standIn).isDir()) {
            const QString root = QDir(standIn).absolutePath();
            DeviceGate::runProgram("mount", {root, "/mnt"});
            return root;
        }
    }
    QByteArray out;
    DeviceGate::runProgram("bash", {"-c", "blkid"}, &out, 1000);
    const QString candidate = FindAUCandidate(QString::fromLocal8Bit(out));
    if (candidate.isEmpty())
        return {};
    const QByteArray mounted = readMounts();
    if (mounted.isEmpty())
        return {};  // /proc/mounts unreadable
    for (const QString& l : QString::fromLocal8Bit(mounted).split('\n'))
        if (l.contains("/mnt"))
            DeviceGate::runProgram("bash", {"-c", "umount /mnt"}, nullptr, 1000);
    // The device path comes from blkid's output: pass it as its own argument, never as shell text.
    DeviceGate::runProgram("mount", {candidate, "/mnt"}, nullptr, 1000);
    const QByteArray after = readMounts();
    if (after.contains((candidate + " /mnt").toLocal8Bit()))
        return "/mnt";
    return {};
}

bool FindU()
{
    // An unreadable /proc/mounts reads as empty: no disk.
    return readMounts().contains("/mnt");
}

bool FindU_ByManual()
{
    DeviceGate::run("umount /mnt");
    if (DeviceGate::panelMode()) {
        if (DeviceGate::runProgram("mount", {"/dev/sdb1", "/mnt"}) == 0)
            return true;
        return DeviceGate::runProgram("mount", {"/dev/sdc1", "/mnt"}) == 0;
    }
    DeviceGate::run("mount /dev/sdb1 /mnt");
    return false;
}

void writeVersionToJson()
{
    const QString path = "./cnt_net/config.json";
    // A copy of the content as last read whole, so a damaged file never costs the
    // server address, device name, port and network switch it held.
    const QString lastReadable = path + ".last-readable";
    auto readObject = [](const QString& file, bool* present) {
        QFile f(file);
        *present = f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = *present ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
        return doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;
    };
    bool present = false;
    std::optional<QJsonObject> obj = readObject(path, &present);
    if (!obj && present) {
        const QString aside = path + ".damaged-" + Clock::now().toString("yyyyMMdd-hhmmss");
        QFile::rename(path, aside);
        bool copyPresent = false;
        obj = readObject(lastReadable, &copyPresent);
        qCritical().noquote() << path << "does not parse; kept as" << aside << "and"
                              << (obj ? "its last readable content is used" : "no earlier content is known");
    }
    QJsonObject out = obj.value_or(QJsonObject());
    out["version"] = QString::fromLatin1(kCompanionVersion);
    out["camcount"] = numCamera;
    const QByteArray text = QJsonDocument(out).toJson(QJsonDocument::Indented);
    // Each written whole or not at all.
    for (const QString& file : {path, lastReadable}) {
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(text);
        if (!f.commit())
            return;
    }
}

namespace {
struct timeval startT = {0, 0};
struct timeval finishT = {0, 0};
int allT = 0, numT = 0, maxT = 0, minT = 10000, nextT = 0, lastT = 0;
}  // namespace

void CaclTime()
{
    gettimeofday(&finishT, nullptr);
    const double e = double((finishT.tv_sec - startT.tv_sec) * 1000 + (finishT.tv_usec - startT.tv_usec) / 1000);
    allT += int(e);
    ++numT;
    if (e > maxT) maxT = int(e);
    if (minT > e) minT = int(e);
    lastT = nextT;
    nextT = int(e);
    qDebug("%f\n", e);
}

namespace {
inline int clamp255(double v)
{
    const int i = static_cast<int>(v);  // truncates toward zero
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

template <int Kind>  // 1 grey, 3 B-G-R, 4 B-G-R-0
bool convertYV12(const unsigned char* src, unsigned char* dst, int w, int h, bool flip)
{
    if (!src || !dst || w < 2 || h < 1 || qint64(w) * h < 1)
        return false;
    const unsigned char* Y = src;
    const unsigned char* V = src + size_t(w) * h;
    const unsigned char* U = V + size_t(w / 2) * (h / 2);
    const int cw = w / 2;
    const int ch = h / 2;
    for (int y = 0; y < h; ++y) {
        const int outRow = flip ? h - 1 - y : y;
        unsigned char* o = dst + size_t(outRow) * w * Kind;
        const int cy = std::min(y / 2, std::max(ch - 1, 0));
        for (int x = 0; x < w; ++x) {
            const int cx = std::min(x / 2, std::max(cw - 1, 0));
            const size_t ci = size_t(cy) * cw + cx;
            const double yy = Y[size_t(y) * w + x];
            const double u = (ch > 0 ? U[ci] : 128) - 128.0;
            const double v = (ch > 0 ? V[ci] : 128) - 128.0;
            const int b = clamp255(yy + 1.732446 * u);
            const int g = clamp255(yy - 0.698001 * u - 0.703125 * v);
            const int r = clamp255(yy + 1.370705 * v);
            if (Kind == 1) {
                o[x] = static_cast<unsigned char>(static_cast<int>(r * 0.299 + g * 0.587 + b * 0.114));
            } else {
                unsigned char* p = o + size_t(x) * Kind;
                p[0] = b;
                p[1] = g;
                p[2] = r;
                if (Kind == 4)
                    p[3] = 0;
            }
        }
    }
    return true;
}
}  // namespace

bool YV12_to_Gray(unsigned char* src, unsigned char* dst, int width, int height, bool, bool flip)
{
    return convertYV12<1>(src, dst, width, height, flip);
}
bool YV12_to_RGB24(unsigned char* src, unsigned char* dst, int width, int height, bool, bool flip)
{
    return convertYV12<3>(src, dst, width, height, flip);
}
bool YV12_to_RGB32(unsigned char* src, unsigned char* dst, int width, int height, bool, bool flip)
{
    return convertYV12<4>(src, dst, width, height, flip);
}

void RGB2RGBA(unsigned char* dst, const unsigned char* src, int width, int height)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return;
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* in = src + 3 * i;
        unsigned char* out = dst + 4 * i;
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0;
    }
}
