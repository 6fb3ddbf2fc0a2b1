#include "CameraCore/UsbCapture.h"

#include <QMutex>

namespace {
QMutex gFactoryMutex;
UsbCapture::Factory gFactory;
}

UsbCapture::~UsbCapture() = default;

bool UsbCapture::open(int device, int apiPreference) { return capture.open(device, apiPreference); }
bool UsbCapture::isOpened() const { return capture.isOpened(); }
void UsbCapture::release() { capture.release(); }
bool UsbCapture::set(int property, double value) { return capture.set(property, value); }
double UsbCapture::get(int property) const { return capture.get(property); }

bool UsbCapture::read(cv::Mat& frame)
{
    return capture.read(frame) && !frame.empty();
}

void UsbCapture::setFactory(Factory factory)
{
    QMutexLocker lock(&gFactoryMutex);
    gFactory = std::move(factory);
}

std::unique_ptr<UsbCapture> UsbCapture::create()
{
    QMutexLocker lock(&gFactoryMutex);
    if (gFactory)
        return gFactory();
    return std::make_unique<UsbCapture>();
}
