/*
 * Keeps the device list, the injected failures and the call record of one vendor, all behind one
 * mutex. Looking up, adding or removing a device runs loadOnce() under that lock, so the file is
 * read on first use; reset() instead marks it as read. Devices are handed out as shared pointers,
 * so one taken out of the list lives on for its holders and reports itself gone.
 */
#include "platform/camsim/SimVendor.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "platform/camsim/SimClock.h"

namespace camsim {

SimVendor::SimVendor(std::string key) : key_(std::move(key)) {}

// Caller holds mutex_. loaded_ is set first, so a missing or broken file is tried and warned about
// once.
void SimVendor::loadOnce()
{
    if (loaded_)
        return;
    loaded_ = true;
    const QByteArray path = qgetenv("MOLDMONITOR_CAMERA_SIM");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "camera simulation file" << file.fileName() << "cannot be read";
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        qWarning() << "camera simulation file" << file.fileName() << "is no JSON object:" << error.errorString();
        return;
    }
    // One time for the whole file, so the schedules of its devices start together.
    const int64_t now = NowMs();
    for (const QJsonValue& v : doc.object().value(QString::fromStdString(key_)).toArray()) {
        const DeviceSetup setup = DeviceSetup::FromJson(v.toObject());
        if (setup.serial.empty() || setup.width <= 0 || setup.height <= 0) {
            qWarning() << "camera simulation file: a" << key_.c_str() << "device needs a serial and a size";
            continue;
        }
        devices_.push_back(std::make_shared<SimDevice>(setup, now));
    }
}

std::vector<std::shared_ptr<SimDevice>> SimVendor::devices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadOnce();
    return devices_;
}

std::shared_ptr<SimDevice> SimVendor::find(const std::string& serial)
{
    // devices() returns a copy taken under the lock, so the search runs unlocked; of equal serials
    // the first added is found.
    for (const auto& d : devices())
        if (d->setup().serial == serial)
            return d;
    return nullptr;
}

std::shared_ptr<SimDevice> SimVendor::add(const DeviceSetup& setup)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The file's devices must come first, or a later load would append them after this one.
    loadOnce();
    devices_.push_back(std::make_shared<SimDevice>(setup, NowMs()));
    return devices_.back();
}

bool SimVendor::remove(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadOnce();
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&](const std::shared_ptr<SimDevice>& d) { return d->setup().serial == serial; });
    if (it == devices_.end())
        return false;
    (*it)->retire();
    devices_.erase(it);
    return true;
}

void SimVendor::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = true;
    for (const auto& d : devices_)
        d->retire();
    devices_.clear();
    failures_.clear();
    calls_.clear();
}

void SimVendor::reload()
{
    // reset() takes the mutex itself, which is not recursive, so the lock follows it.
    reset();
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = false;
}

void SimVendor::failNext(const std::string& function, int code, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[function] = {code, times};
}

bool SimVendor::takeFailure(const std::string& function, int* code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = failures_.find(function);
    if (it == failures_.end() || it->second.second == 0)
        return false;
    if (code)
        *code = it->second.first;
    // A positive count runs down and the entry goes at zero; a negative one is left alone, so the
    // function fails until reset() or a new failNext().
    if (it->second.second > 0 && --it->second.second == 0)
        failures_.erase(it);
    return true;
}

void SimVendor::record(const std::string& line)
{
    // A running program grabs for hours: keep the newest lines only.
    constexpr size_t kKeep = 20000;
    std::lock_guard<std::mutex> lock(mutex_);
    // At 40000 lines the oldest 20000 go in one step, which spares shifting the vector on every
    // call.
    if (calls_.size() >= 2 * kKeep)
        calls_.erase(calls_.begin(), calls_.begin() + kKeep);
    calls_.push_back(line);
}

std::vector<std::string> SimVendor::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int SimVendor::count(const std::string& prefix) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A plain prefix match: "dvpSetGamma" also counts "dvpSetGammaState 1".
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
}

void SimVendor::clearCalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace camsim
