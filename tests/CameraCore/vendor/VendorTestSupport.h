#pragma once
// Common ground of the vendor driver tests: device descriptions for the SDK
// stand-ins, folders of plain-coloured pictures, and waiting for a frame.

#include <QColor>
#include <QList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "CameraCore/CameraInterface.h"
#include "platform/camsim/SimDevice.h"

namespace vendortest {

// A device of w x h pixels; pictures: a folder, else generated pictures.
camsim::DeviceSetup Device(const std::string& serial, int w = 64, int h = 48, bool color = false,
                        const QString& pictures = QString());

// A folder with one picture per colour, shown in this order.
class PictureFolder
{
public:
    explicit PictureFolder(const QList<QColor>& colours, int w = 64, int h = 48);
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Waits (event loop running) until the camera hands out a new frame into buf.
bool WaitFrame(CameraInterface& camera, std::vector<unsigned char>& buf, int timeoutMs = 5000);

// The first pixel of a 4-byte frame.
std::vector<int> FirstPixel(const std::vector<unsigned char>& frame);

}  // namespace vendortest
