#include "tests/CameraCore/FakeCapture.h"

#include <opencv2/videoio.hpp>

FakeCapture::FakeCapture(std::shared_ptr<FakeVideoBus> bus) : bus(std::move(bus)) {}

bool FakeCapture::open(int device, int apiPreference)
{
    std::lock_guard<std::mutex> lock(bus->m);
    bus->attempts.append({device, apiPreference});
    opened = bus->openable.contains({device, apiPreference});
    return opened;
}

bool FakeCapture::isOpened() const { return opened; }

void FakeCapture::release() { opened = false; }

bool FakeCapture::set(int property, double value)
{
    std::lock_guard<std::mutex> lock(bus->m);
    bus->properties.append({property, value});
    return true;
}

double FakeCapture::get(int property) const
{
    std::lock_guard<std::mutex> lock(bus->m);
    if (property == cv::CAP_PROP_FRAME_WIDTH)
        return bus->reportWidth;
    if (property == cv::CAP_PROP_FRAME_HEIGHT)
        return bus->reportHeight;
    return 0;
}

bool FakeCapture::read(cv::Mat& frame)
{
    if (!opened) {
        bus->readWhileClosed = true;
        return false;
    }
    std::lock_guard<std::mutex> lock(bus->m);
    ++bus->reads;
    bus->frame.copyTo(frame);
    return !frame.empty();
}

void FakeCapture::install(const std::shared_ptr<FakeVideoBus>& bus)
{
    UsbCapture::setFactory([bus] { return std::make_unique<FakeCapture>(bus); });
}
