/*
 * Builds a simulated camera from its JSON entry, answers whether it is there, and serves its
 * pictures. Pictures are loaded on first demand: from the folder all at once, or generated one
 * slot at a time. The public picture methods take mutex_ and then call load(), which does not
 * lock; present() reads only atomics, constants and the clock.
 */
#include "platform/camsim/SimDevice.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/camsim/MouldPicture.h"
#include "platform/camsim/SimClock.h"

namespace camsim {
namespace {
constexpr int kGenerated = 10;   // one picture in ten holds a left-over part

// When size and channels already match, the result shares its pixels with src.
cv::Mat fitted(const cv::Mat& src, int w, int h, bool color)
{
    cv::Mat out = src;
    if (out.cols != w || out.rows != h)
        cv::resize(out, out, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    if (color && out.channels() == 1)
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    else if (!color && out.channels() == 3)
        cv::cvtColor(out, out, cv::COLOR_BGR2GRAY);
    return out;
}
}  // namespace

DeviceSetup DeviceSetup::FromJson(const QJsonObject& o)
{
    DeviceSetup s;
    s.serial = o.value("serial").toString().toStdString();
    s.width = o.value("width").toInt(s.width);
    s.height = o.value("height").toInt(s.height);
    s.color = o.value("color").toBool(false);
    s.pictures = o.value("pictures").toString().toStdString();
    s.goneAfterMs = qint64(o.value("gone_after_ms").toDouble(-1));
    s.backAfterMs = qint64(o.value("back_after_ms").toDouble(-1));
    s.extra = o;
    return s;
}

SimDevice::SimDevice(DeviceSetup setup, int64_t loadedAtMs) : setup_(std::move(setup)), loadedAtMs_(loadedAtMs) {}

// Retirement outranks a forced state, and a forced state outranks the schedule.
bool SimDevice::present() const
{
    if (retired_)
        return false;
    const int f = forced_;
    if (f >= 0)
        return f == 1;
    if (setup_.goneAfterMs < 0)
        return true;
    // With goneAfterMs 5000 and backAfterMs 2000 the device is there up to 4999 ms, gone from 5000
    // to 6999, and back from 7000 on.
    const int64_t t = NowMs() - loadedAtMs_;
    if (t < setup_.goneAfterMs)
        return true;
    return setup_.backAfterMs >= 0 && t >= setup_.goneAfterMs + setup_.backAfterMs;
}

void SimDevice::load()
{
    if (loaded_)
        return;
    // Set before the search, so an empty folder is looked at and warned about only once.
    loaded_ = true;
    if (setup_.pictures.empty())
        return;
    QDir dir(QString::fromStdString(setup_.pictures));
    const QStringList files =
        dir.entryList({"*.png", "*.bmp", "*.jpg", "*.jpeg", "*.tif", "*.tiff"}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        cv::Mat m = cv::imread(dir.absoluteFilePath(f).toStdString(), setup_.color ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
        if (!m.empty())
            pictures_.push_back(fitted(m, setup_.width, setup_.height, setup_.color));
    }
    fromFolder_ = !pictures_.empty();
    if (!fromFolder_)
        qWarning() << "camera simulation: no pictures in" << dir.absolutePath() << "for" << setup_.serial.c_str()
                   << "- generating them";
}

int SimDevice::pictureCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    return fromFolder_ ? int(pictures_.size()) : kGenerated;
}

int SimDevice::leftOverCavity(int n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    return fromFolder_ || n < 0 ? -1 : LeftOverCavity(n % kGenerated);
}

cv::Mat SimDevice::picture(int n, int w, int h)
{
    // One missing measure is enough to fall back to the device's own size for both.
    if (w <= 0 || h <= 0) {
        w = setup_.width;
        h = setup_.height;
    }
    cv::Mat p;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        load();
        if (fromFolder_) {
            p = pictures_[size_t(n) % pictures_.size()];
        } else {
            const size_t k = size_t(n) % kGenerated;
            // Makes ten empty slots; fromFolder_ stays false, so they are still taken as
            // generated.
            if (pictures_.size() < kGenerated)
                pictures_.resize(kGenerated);
            if (pictures_[k].empty()) {
                pictures_[k] = MouldPicture(setup_.width, setup_.height, setup_.color, int(k),
                                            unsigned(std::hash<std::string>()(setup_.serial)));
                // Reached once per slot: slot 3, if it holds a part, is logged as pictures 3, 13,
                // 23. The cavity is shown counted from 1.
                if (LeftOverCavity(int(k)) >= 0)
                    qInfo().noquote() << QString("camera simulation: %1 pictures %2, %3, %4, ... hold a part left in "
                                                 "cavity %5")
                                             .arg(QString::fromStdString(setup_.serial))
                                             .arg(k).arg(k + kGenerated).arg(k + 2 * kGenerated)
                                             .arg(LeftOverCavity(int(k)) + 1);
            }
            p = pictures_[k];
        }
    }
    // Scaling runs outside the lock on p's own reference. An unscaled result shares the stored
    // pixels, so a caller that draws on it changes later pictures too.
    return (p.cols == w && p.rows == h) ? p : fitted(p, w, h, setup_.color);
}

}  // namespace camsim
