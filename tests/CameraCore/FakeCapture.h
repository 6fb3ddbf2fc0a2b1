#pragma once
// A video device bus for tests: which device numbers open with which back end,
// every open attempt, the frame each read returns, and reads on a released device.

#include <QList>
#include <QPair>
#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>

#include "CameraCore/UsbCapture.h"

struct FakeVideoBus
{
    std::mutex m;
    QSet<QPair<int, int>> openable;    // (device, back end)
    QList<QPair<int, int>> attempts;   // every open call
    QList<QPair<int, double>> properties;
    double reportWidth = 640;
    double reportHeight = 480;
    cv::Mat frame;                     // what read returns (empty: nothing)
    std::atomic<int> reads{0};
    std::atomic<bool> readWhileClosed{false};
};

class FakeCapture : public UsbCapture
{
public:
    explicit FakeCapture(std::shared_ptr<FakeVideoBus> bus);

    bool open(int device, int apiPreference) override;
    bool isOpened() const override;
    void release() override;
    bool set(int property, double value) override;
    double get(int property) const override;
    bool read(cv::Mat& frame) override;

    // Installs a factory of FakeCaptures on bus as the one AnalogCamera uses.
    static void install(const std::shared_ptr<FakeVideoBus>& bus);

private:
    std::shared_ptr<FakeVideoBus> bus;
    std::atomic<bool> opened{false};
};
