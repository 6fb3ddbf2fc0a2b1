// libFuzzer target: arbitrary bytes through the message framer and reader, cut
// into arrivals of a size taken from the first input byte, once as byte arrays
// and once read from a device (which must frame alike). Also checks that the
// multipart part-name scan agrees with the pattern it stands for.

#include "NetCore/message/MessageFramer.h"
#include "NetCore/message/SCI_ExecObj_Recv.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void touch(const CTask_FormData& t)
{
    for (auto it = t.pictures.constBegin(); it != t.pictures.constEnd(); ++it) {
        const cv::Mat& m = it.value();
        // Every picture must own exactly rows x cols x channels readable bytes.
        volatile uchar sink = 0;
        const size_t total = m.total() * m.elemSize();
        if (total)
            sink = m.data[0] ^ m.data[total - 1];
        (void)sink;
    }
    for (auto it = t.files.constBegin(); it != t.files.constEnd(); ++it)
        (void)it.value().size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int chunk = data[0] == 0 ? int(size) : int(data[0]) * 17;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));

    // The same arrivals as byte arrays and as devices must frame alike.
    struct Outcome
    {
        QStringList notes;
        QStringList records;
        bool ok = true;
    };
    auto makeFramer = [](Outcome& out) {
        return MessageFramer(
            7,
            [&out](const QString& uuid, const char* slot, const QVariantList& args) {
                out.notes << QString::fromLatin1(slot) + uuid + QString::number(args.size());
            },
            [&out](SCI_ExecObj_Recv& reader) {
                const bool good = reader.analysisIntegrality();
                const CTask_FormData t = reader.getFormData();
                if (good)
                    touch(t);
                out.records << QString("%1|%2|%3|%4|%5")
                                   .arg(good)
                                   .arg(t.uuid, t.url)
                                   .arg(t.pictures.size())
                                   .arg(QString::number(qHash(t.files.value(QString()))));
            });
    };
    Outcome viaBytes;
    Outcome viaDevice;
    MessageFramer bytesFramer = makeFramer(viaBytes);
    MessageFramer deviceFramer = makeFramer(viaDevice);
    for (int at = 0; at < input.size(); at += chunk) {
        const QByteArray arrival = input.mid(at, chunk);
        if (viaBytes.ok)
            viaBytes.ok = bytesFramer.feed(arrival);
        if (viaDevice.ok) {
            QBuffer device;
            device.setData(arrival);
            device.open(QIODevice::ReadOnly);
            viaDevice.ok = deviceFramer.feedFrom(device);
        }
    }
    if (viaBytes.ok != viaDevice.ok || viaBytes.records != viaDevice.records
        || (viaBytes.ok && viaBytes.notes != viaDevice.notes))
        abort();

    // The body decoders on the raw bytes as well.
    SCI_ExecObj_Recv reader("HTTP/1.1 200 OK\r\nContent-Length: 0", 1);
    CTask_FormData t;
    reader.analysisIntegrality_multipart("------------------------tcpservreactor", input, t);
    touch(t);
    reader.analysisIntegrality_json(input, t);

    if (input.size() <= 2048) {
        static const QRegularExpression pattern(R"re(.*name="(\S+)".*)re");
        const int nul = input.indexOf('\0');
        const QString text = QString::fromUtf8(input.constData(), nul < 0 ? input.size() : nul);
        const QRegularExpressionMatch m = pattern.match(text);
        const QString expected = m.hasMatch() ? m.captured(1) : QString();
        if (SCI_ExecObj_Recv::partName(input.constData(), input.size()) != expected)
            abort();
    }
    return 0;
}
