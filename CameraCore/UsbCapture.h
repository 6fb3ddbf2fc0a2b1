#pragma once
// The video device of a USB/analog camera: a thin wrapper over cv::VideoCapture.
// AnalogCamera gets its capture objects from a factory that tests replace with
// their own subclass, so the driver runs without /dev/video.

#include <functional>
#include <memory>
#include <opencv2/videoio.hpp>

class UsbCapture
{
public:
    using Factory = std::function<std::unique_ptr<UsbCapture>()>;

    virtual ~UsbCapture();

    virtual bool open(int device, int apiPreference);
    virtual bool isOpened() const;
    virtual void release();
    virtual bool set(int property, double value);
    virtual double get(int property) const;
    // One frame into a fresh matrix; empty on failure.
    virtual bool read(cv::Mat& frame);

    // The factory AnalogCamera uses; an empty function restores the OpenCV one.
    static void setFactory(Factory factory);
    static std::unique_ptr<UsbCapture> create();

private:
    cv::VideoCapture capture;
};
