#pragma once
// One simulated camera: what the camera-simulation file (or a test) says of it,
// whether it is there at a given moment, and its pictures.
//
// File keys of a device: "serial", "width", "height", "color", "pictures" (a
// folder of picture files, shown in name order; without it generated mould
// pictures), "gone_after_ms" (the device goes away that long after the
// simulation was loaded), "back_after_ms" (and comes back that long after it
// went). Vendor keys ("manufacturer", ...) stay in `extra`.

#include <QJsonObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace camsim {

struct DeviceSetup
{
    std::string serial;
    int width = 1920;
    int height = 1080;
    bool color = false;
    std::string pictures;        // folder; empty: generated pictures
    int64_t goneAfterMs = -1;    // negative: never goes
    int64_t backAfterMs = -1;    // negative: never comes back
    QJsonObject extra;           // the vendor's own keys

    static DeviceSetup FromJson(const QJsonObject& o);
};

class SimDevice
{
public:
    SimDevice(DeviceSetup setup, int64_t loadedAtMs);

    const DeviceSetup& setup() const { return setup_; }

    // Present now: the forced state when a test set one, else the schedule.
    bool present() const;
    // -1: follow the schedule again; 0: gone; 1: present.
    void force(int state) { forced_ = state; }
    // Gone for good (taken out of the list).
    void retire() { retired_ = true; }
    bool retired() const { return retired_; }

    // Picture n (cycling through the pictures), grey or B-G-R, at the device's
    // size or, when w and h differ from it, scaled to w x h.
    cv::Mat picture(int n, int w = 0, int h = 0);
    int pictureCount();
    // The cavity that picture n holds a left-over part in, -1 for none. Only
    // generated pictures are known to hold one; the log names them as well.
    int leftOverCavity(int n);

private:
    void load();

    const DeviceSetup setup_;
    const int64_t loadedAtMs_;
    std::atomic<int> forced_{-1};
    std::atomic<bool> retired_{false};
    std::mutex mutex_;
    bool loaded_ = false;
    bool fromFolder_ = false;
    std::vector<cv::Mat> pictures_;   // folder pictures, or generated ones as they are asked for
};

}  // namespace camsim
