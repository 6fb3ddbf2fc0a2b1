#include "tests/CameraCore/vendor/VendorTestSupport.h"

#include <QImage>

#include "tests/support/EventWait.h"

namespace vendortest {

camsim::DeviceSetup Device(const std::string& serial, int w, int h, bool color, const QString& pictures)
{
    camsim::DeviceSetup s;
    s.serial = serial;
    s.width = w;
    s.height = h;
    s.color = color;
    s.pictures = pictures.toStdString();
    return s;
}

PictureFolder::PictureFolder(const QList<QColor>& colours, int w, int h)
{
    for (int i = 0; i < colours.size(); ++i) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(colours.at(i));
        picture.save(dir_.filePath(QString("%1.png").arg(i, 2, 10, QChar('0'))));
    }
}

bool WaitFrame(CameraInterface& camera, std::vector<unsigned char>& buf, int timeoutMs)
{
    return testsupport::waitUntil([&] { return camera.GetImage(buf.data(), buf.size()); }, timeoutMs);
}

std::vector<int> FirstPixel(const std::vector<unsigned char>& frame)
{
    return {frame.at(0), frame.at(1), frame.at(2)};
}

}  // namespace vendortest
