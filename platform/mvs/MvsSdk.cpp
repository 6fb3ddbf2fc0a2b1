// The MVS stand-in: every device of the simulation gets a record that stays at
// one address for the life of the process (the SDK's lists point at them), its
// features with ranges and a user set, and while a handle has it open a thread
// that sends frames to the image callback at the frame rate and reports a lost
// device to the exception callback once. Its pictures follow the exposure time
// and the gain (dB; automatic gain keeps the reference brightness). In trigger
// mode on line 0 it sends one frame per edge of its "trigger" line (a file or a
// pipe, platform/camsim/TriggerLine) and nothing else.

#include "platform/mvs/MvsSdk.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/camsim/Exposure.h"
#include "platform/camsim/PixelFormats.h"
#include "platform/camsim/StandInTables.h"
#include "platform/camsim/TriggerLine.h"
#include "platform/mvs/MvsSim.h"

namespace {

using camsim::Call;
using camsim::SimDevice;

// One map per value type, keyed by feature name, so a name asked for through a call of another
// type is not found. The struct copies by value, which lets a user set replace all settings in one
// assignment.
struct Features
{
    std::map<std::string, MVCC_FLOATVALUE> floats;
    std::map<std::string, MVCC_INTVALUE> ints;
    std::map<std::string, unsigned> enums;
    std::map<std::string, bool> bools;
};

struct Handle;

// Lives on after the handles that used it; a handle only points here. The fields are read and
// written under the lock of Sdk.
struct DeviceState
{
    std::shared_ptr<SimDevice> dev;
    // Its address is handed out in device lists, so this object must not move or be replaced.
    MV_CC_DEVICE_INFO record{};
    Features current;
    Features userSet;
    bool usb = false;
    bool accessible = true;
    mvssim::FrameOverride frameOverride;
    // The one handle that has the device open, or null. MV_CC_OpenDevice refuses a second one
    // while this is set, and closeLocked clears it.
    Handle* openBy = nullptr;
    unsigned frameNo = 0;
    // The last registrations are kept apart from the handle, so that FireLastCallbacks can still
    // call them after the handle is closed or destroyed.
    MvImageCallBack lastImage = nullptr;
    void* lastImageUser = nullptr;
    MvExceptionCallBack lastException = nullptr;
    void* lastExceptionUser = nullptr;
};

// Made by MV_CC_CreateHandle and freed by MV_CC_DestroyHandle or Reset. It can be opened and
// closed repeatedly, and its callbacks stay registered across a close.
struct Handle
{
    DeviceState* state = nullptr;
    bool open = false;
    bool grabbing = false;
    bool lost = false;   // the device went away while open: dead until opened again
    MvImageCallBack image = nullptr;
    void* imageUser = nullptr;
    MvExceptionCallBack exception = nullptr;
    void* exceptionUser = nullptr;
    std::thread watcher;
    std::shared_ptr<camsim::TriggerLine> trigger;   // the device's trigger line while open
    std::mutex wakeMutex;
    std::condition_variable wake;
    // Set under wakeMutex rather than the lock of Sdk, because the device thread checks it just
    // before it waits on wake.
    bool stop = false;
};

unsigned ipFromText(const QString& text, unsigned fallback)
{
    unsigned a, b, c, d;
    if (text.isEmpty() || std::sscanf(text.toLatin1().constData(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 ||
        b > 255 || c > 255 || d > 255)
        return fallback;
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Clears the whole field, then copies at most size bytes. Text that fills the field has no
// terminating zero, so it must be read back with a length bound, as text() does.
void copyText(unsigned char* dst, size_t size, const std::string& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size));
}

void defaultFeatures(DeviceState& s)
{
    const camsim::DeviceSetup& setup = s.dev->setup();
    Features& f = s.current;
    // The initialisers run current, maximum, minimum, then step for integers. The picture starts
    // at the full sensor size, which is also its upper limit.
    f.ints["Width"] = {unsigned(setup.width), unsigned(setup.width), 8, 8};
    f.ints["Height"] = {unsigned(setup.height), unsigned(setup.height), 8, 2};
    f.ints["Sharpness"] = {0, 100, 0, 1};
    f.ints["GevHeartbeatTimeout"] = {3000, 600000, 500, 1};
    f.floats["ExposureTime"] = {30000.0f, 1000000.0f, 15.0f};
    // With the exposure above, this is the reference point of makeFrame: 30000 / 30000 and
    // 10^((8.5 - 8.5) / 20) both give a factor of 1. Change these defaults and the constants there
    // together.
    f.floats["Gain"] = {8.5f, 17.0f, 0.0f};
    f.floats["Gamma"] = {0.7f, 4.0f, 0.0f};
    // a 2 MP GigE camera of this class reaches about 60 frames per second
    f.floats["AcquisitionFrameRate"] = {30.0f, 60.0f, 0.1f};
    f.enums["TriggerMode"] = 0;
    // This differs from kTriggerLine0, so turning on TriggerMode alone stops the free-running
    // frames without listening to the trigger line; the source must be set to 0 as well.
    f.enums["TriggerSource"] = 7;
    f.enums["GainAuto"] = 0;
    f.enums["UserSetSelector"] = 1;
    f.enums["PixelFormat"] = setup.color ? MV_PIXEL_BAYER_RG8 : MV_PIXEL_MONO8;
    f.bools["SharpnessEnable"] = false;
    f.bools["GammaEnable"] = false;
    // The user set starts as a copy of the defaults, so UserSetLoad returns to them until a test
    // control changes the set.
    s.userSet = f;
}

// The record of a device, made on first sight.
void initState(DeviceState& s)
{
    const camsim::DeviceSetup& setup = s.dev->setup();
    const QJsonObject& x = setup.extra;
    // A missing key reads as empty text, so a device without a "transport" entry is a GigE device.
    s.usb = x.value("transport").toString() == "usb";
    s.accessible = x.value("accessible").toBool(true);
    const std::string maker = x.value("manufacturer").toString("Hikvision").toStdString();
    const std::string model = x.value("model").toString("MV-CA020-10GM").toStdString();
    if (s.usb) {
        s.record.nTLayerType = MV_USB_DEVICE;
        MV_USB3_DEVICE_INFO& u = s.record.SpecialInfo.stUsb3VInfo;
        copyText(u.chDeviceGUID, sizeof u.chDeviceGUID, "usb3v:" + setup.serial);
        copyText(u.chVendorName, sizeof u.chVendorName, maker);
        copyText(u.chManufacturerName, sizeof u.chManufacturerName, maker);
        copyText(u.chSerialNumber, sizeof u.chSerialNumber, setup.serial);
    } else {
        s.record.nTLayerType = MV_GIGE_DEVICE;
        MV_GIGE_DEVICE_INFO& g = s.record.SpecialInfo.stGigEInfo;
        // A missing or malformed address takes the fallback, so a setup without network entries
        // still gets a complete record.
        g.nCurrentIp = ipFromText(x.value("address").toString(), 0xC0A80140);          // 192.168.1.64
        g.nCurrentSubNetMask = ipFromText(x.value("mask").toString(), 0xFFFFFF00);
        g.nDefultGateWay = ipFromText(x.value("gateway").toString(), 0);
        g.nNetExport = ipFromText(x.value("card_address").toString(), 0xC0A80101);     // 192.168.1.1
        copyText(g.chManufacturerName, sizeof g.chManufacturerName, maker);
        copyText(g.chModelName, sizeof g.chModelName, model);
        copyText(g.chSerialNumber, sizeof g.chSerialNumber, setup.serial);
    }
    defaultFeatures(s);
}

struct Sdk
{
    std::mutex mutex;   // states, handles and their fields
    camsim::SimVendor vendor{"mvs"};
    camsim::DeviceStates<DeviceState> states{initState};
    // The handles not yet destroyed; membership here is what makes a caller's pointer valid.
    std::set<Handle*> handles;
    // When false, the device threads still run and report a lost device but send no frames, so a
    // test can send them one by one with DeliverFrame.
    bool autoDelivery = true;
};

// Never destroyed: device threads may still run while static objects go away.
Sdk& sdk()
{
    static Sdk* s = new Sdk;
    return *s;
}

// Caller holds the lock.
DeviceState& stateOf(const std::shared_ptr<SimDevice>& dev) { return sdk().states.of(dev); }
// Needs the lock as well. The test controls take null to mean an unknown serial.
DeviceState* stateBySerial(const std::string& serial) { return sdk().states.bySerial(sdk().vendor, serial); }

// Looks the pointer up before anything reads through it, so null or an already destroyed handle
// yields null instead of an access to freed memory. The caller holds the lock.
Handle* handleOf(void* p)
{
    auto* h = static_cast<Handle*>(p);
    return sdk().handles.count(h) ? h : nullptr;
}

bool injected(const char* function, int* code)
{
    return sdk().vendor.takeFailure(function, code);
}

// A frame of the device as its settings (and the test's override) say.
struct Frame
{
    std::vector<unsigned char> data;
    MV_FRAME_OUT_INFO_EX info{};
};

// Caller holds the lock. Each call uses up a frame number, which also selects the picture, so
// successive frames differ even when the settings stay the same.
Frame makeFrame(DeviceState& s)
{
    Features& f = s.current;
    int w = int(f.ints["Width"].nCurValue), h = int(f.ints["Height"].nCurValue);
    unsigned type = f.enums["PixelFormat"];
    const mvssim::FrameOverride& o = s.frameOverride;
    // Zero in an override field leaves the device's own setting in force.
    if (o.width)
        w = o.width;
    if (o.height)
        h = o.height;
    if (o.pixelType)
        type = o.pixelType;
    // the generated pictures are those of the factory settings: 30 ms at 8.5 dB
    // (the monitor's gain 32 of 64 on the 0-17 dB range)
    const double exposure = f.floats["ExposureTime"].fCurValue / 30000.0;
    // Decibels become a linear factor relative to 8.5 dB: 14.5 dB gives 10^(6 / 20), about 2, and
    // 2.5 dB about 0.5. With automatic gain the factor is 1 whatever gain is stored.
    const double gain = f.enums["GainAuto"] != 0 ? 1.0 : std::pow(10.0, (f.floats["Gain"].fCurValue - 8.5) / 20.0);
    const cv::Mat picture = camsim::Exposed(s.dev->picture(int(s.frameNo), w, h), exposure, gain,
                                            std::hash<std::string>()(s.dev->setup().serial) + s.frameNo);
    Frame fr;
    // A type that is neither RGB nor Bayer falls through to grey bytes, so an override with
    // another type still gets data, labelled with that type.
    fr.data = type == MV_PIXEL_RGB8_PACKED ? camsim::ToRgb24(picture)
              : type == MV_PIXEL_BAYER_RG8 ? camsim::ToBayerRG8(picture)
                                           : camsim::ToMono8(picture);
    fr.info.nWidth = (unsigned short)w;
    fr.info.nHeight = (unsigned short)h;
    fr.info.enPixelType = type;
    fr.info.nFrameNum = s.frameNo++;
    // Shortens the reported length while the data stays whole. For a 1600 x 1200 grey frame,
    // shortBy 100 reports 1919900 of 1920000 bytes; the inner minimum keeps a larger shortBy from
    // wrapping below zero.
    fr.info.nFrameLen = unsigned(fr.data.size() - std::min<size_t>(o.shortBy, fr.data.size()));
    return fr;
}

// One frame to the handle's callback (called without the lock held).
bool deliver(Handle* h)
{
    Frame fr;
    MvImageCallBack cb;
    void* user;
    {
        // Frame, callback and user pointer are taken together under the lock, which is released
        // before the callback runs. The callback may therefore call SDK functions, which take this
        // non-recursive mutex themselves.
        std::lock_guard<std::mutex> lock(sdk().mutex);
        // Checked again although watch has already decided to send, because a close or stop may
        // have come in between.
        if (!h->open || !h->grabbing || h->lost || !h->image)
            return false;
        fr = makeFrame(*h->state);
        cb = h->image;
        user = h->imageUser;
    }
    // The pixels belong to this call, so a callback that needs them later must copy them.
    cb(fr.data.data(), &fr.info, user);
    return true;
}

constexpr unsigned kTriggerLine0 = 0;   // "TriggerSource": the hardware input line 0
constexpr int kTriggerLookMs = 2;

// Body of the thread that runs while a device is open. Each round reads the settings, waits, looks
// for a lost device and then sends at most one frame. Settings are read afresh every round, so a
// new frame rate applies from the next wait.
void watch(Handle* h)
{
    // Held from the check of stop until wait_for releases it, so a stop request cannot slip in
    // between and go unnoticed for a whole frame time.
    std::unique_lock<std::mutex> wakeLock(h->wakeMutex);
    bool wasTriggered = false;
    uint64_t edgesSeen = 0;
    while (!h->stop) {
        float rate;
        bool triggered;
        {
            // Here the lock of Sdk is taken while wakeMutex is held. Code that stops the thread
            // must therefore not hold the lock of Sdk when it asks for wakeMutex, or the two could
            // block each other.
            std::lock_guard<std::mutex> lock(sdk().mutex);
            Features& f = h->state->current;
            // The lower bound keeps the division below away from zero, since SetFloat can store a
            // rate outside the normal range. At 30 frames per second the wait is int(33.3), so 33
            // ms; at 0.1 it is 10 seconds.
            rate = std::max(0.1f, f.floats["AcquisitionFrameRate"].fCurValue);
            triggered = f.enums["TriggerMode"] != 0 && f.enums["TriggerSource"] == kTriggerLine0 && h->trigger;
        }
        // a triggered device looks at its line often: its frame follows the edge at once
        const int waitMs = triggered ? kTriggerLookMs : std::max(1, int(1000.0f / rate));
        // Running into the timeout is the normal case, as the only notification comes from
        // stopWatcher. A spurious wake-up merely brings a round forward.
        h->wake.wait_for(wakeLock, std::chrono::milliseconds(waitMs));
        if (h->stop)
            break;
        // Released for the callbacks, because one that closes the device reaches stopWatcher on
        // this same thread, which locks wakeMutex.
        wakeLock.unlock();
        bool edge = false;
        if (triggered) {
            const uint64_t edges = h->trigger->count();
            // The first triggered round only notes the count: if it finds 5, no frame is sent, and
            // a later round that finds 6 sends one. Leaving trigger mode clears wasTriggered, so
            // coming back starts from a fresh count.
            edge = wasTriggered && edges != edgesSeen;   // edges before trigger mode take no picture
            edgesSeen = edges;
        }
        wasTriggered = triggered;
        bool gone = false, send = false;
        MvExceptionCallBack exception = nullptr;
        void* user = nullptr;
        {
            std::lock_guard<std::mutex> lock(sdk().mutex);
            if (!h->lost && !h->state->dev->present()) {
                // Both flags are set together, so the loss is reported in this round alone; lost
                // then stays set until the device is opened again.
                h->lost = gone = true;
                exception = h->exception;
                user = h->exceptionUser;
            }
            // Read again because the mode may have changed during the wait. A device switched to
            // triggering meanwhile sends nothing this round, since edge is still false.
            const bool freeRunning = h->state->current.enums["TriggerMode"] == 0;
            send = !h->lost && h->grabbing && sdk().autoDelivery && (freeRunning || edge);
        }
        // Called with neither mutex held, so the callback may use the SDK.
        if (gone && exception)
            exception(MV_EXCEPTION_DEV_DISCONNECT, user);
        if (send)
            deliver(h);
        wakeLock.lock();
    }
}

// The caller must not hold the lock of Sdk: the thread needs it to finish its round, and the join
// would wait forever.
void stopWatcher(Handle* h)
{
    {
        std::lock_guard<std::mutex> lock(h->wakeMutex);
        h->stop = true;
    }
    h->wake.notify_all();
    // A close made inside a callback runs on the device thread itself, and a thread cannot join
    // itself, so the join is skipped there.
    if (h->watcher.joinable() && h->watcher.get_id() != std::this_thread::get_id())
        h->watcher.join();
}

// Caller holds the lock; it is released while the device thread ends.
void closeLocked(Handle* h, std::unique_lock<std::mutex>& lock)
{
    // A handle that is not open is left as it is, so MV_CC_DestroyHandle and Reset can call this
    // without checking.
    if (!h->open)
        return;
    // Cleared before the lock is released, so that during the wait for the thread other calls
    // already see a closed handle and deliver sends nothing more.
    h->open = false;
    h->grabbing = false;
    if (h->state->openBy == h)
        h->state->openBy = nullptr;
    // The device thread takes this lock in every round, so waiting for it with the lock held would
    // deadlock.
    lock.unlock();
    stopWatcher(h);
    lock.lock();
    // Only after the thread has been stopped, because watch reads the trigger line's count without
    // the lock.
    h->trigger.reset();
}

// Ends at the first zero or after n bytes, whichever comes first, since a completely filled field
// has no terminator.
std::string text(const unsigned char* s, size_t n)
{
    return std::string(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), n));
}

// Caller holds the lock. An address match wins over a serial match wherever it stands in the list,
// which matters when two states share a serial; among serial matches the first is kept.
DeviceState* stateOfRecord(const MV_CC_DEVICE_INFO* info)
{
    // the record itself, else a copy of it: found by its serial
    const std::string serial = info->nTLayerType == MV_USB_DEVICE
                                   ? text(info->SpecialInfo.stUsb3VInfo.chSerialNumber, 64)
                                   : text(info->SpecialInfo.stGigEInfo.chSerialNumber, 16);
    DeviceState *same = nullptr, *bySerial = nullptr;
    sdk().states.forEach([&](DeviceState& s) {
        if (&s.record == info)
            same = &s;
        else if (!bySerial && s.dev->setup().serial == serial)
            bySerial = &s;
    });
    return same ? same : bySerial;
}

}  // namespace

// ---------------------------------------------------------------------------
// SDK calls

int MV_CC_EnumDevices(unsigned int nTLayerType, MV_CC_DEVICE_INFO_LIST* list)
{
    // Recorded before the arguments are checked, so refused calls show up in the call record too.
    sdk().vendor.record(Call("MV_CC_EnumDevices", nTLayerType));
    int code;
    if (!list)
        return MV_E_PARAMETER;
    // Cleared ahead of the injected failure, so a failed enumeration leaves an empty list rather
    // than old entries.
    std::memset(list, 0, sizeof *list);
    if (injected("MV_CC_EnumDevices", &code))
        return code;
    const auto devices = sdk().vendor.devices();
    std::lock_guard<std::mutex> lock(sdk().mutex);
    for (const auto& dev : devices) {
        if (!dev->present() || list->nDeviceNum >= unsigned(MV_MAX_DEVICE_NUM))
            continue;
        DeviceState& s = stateOf(dev);
        // The layer types are bit flags, so one call can ask for GigE and USB devices together.
        // The list receives the address of the stored record, not a copy.
        if (s.record.nTLayerType & nTLayerType)
            list->pDeviceInfo[list->nDeviceNum++] = &s.record;
    }
    return MV_OK;
}

// False as well when the asking program itself has the device open. The access mode is recorded
// but does not influence the answer.
bool MV_CC_IsDeviceAccessible(MV_CC_DEVICE_INFO* info, unsigned int nAccessMode)
{
    sdk().vendor.record(Call("MV_CC_IsDeviceAccessible", nAccessMode));
    if (!info)
        return false;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateOfRecord(info);
    return s && s->dev->present() && s->accessible && !s->openBy;
}

// Neither opens the device nor asks whether it is present. Several handles may exist for one
// device; the limit to one user applies in MV_CC_OpenDevice.
int MV_CC_CreateHandle(void** handle, const MV_CC_DEVICE_INFO* info)
{
    sdk().vendor.record("MV_CC_CreateHandle");
    int code;
    if (!handle || !info)
        return MV_E_PARAMETER;
    *handle = nullptr;
    if (injected("MV_CC_CreateHandle", &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateOfRecord(info);
    if (!s)
        return MV_E_PARAMETER;
    auto* h = new Handle;
    h->state = s;
    sdk().handles.insert(h);
    *handle = h;
    return MV_OK;
}

// An injected failure returns before anything is touched, so the handle stays valid and open.
// Otherwise an open device is closed first.
int MV_CC_DestroyHandle(void* handle)
{
    sdk().vendor.record("MV_CC_DestroyHandle");
    int code;
    if (injected("MV_CC_DestroyHandle", &code))
        return code;
    std::unique_lock<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    closeLocked(h, lock);
    sdk().handles.erase(h);
    lock.unlock();
    delete h;
    return MV_OK;
}

int MV_CC_OpenDevice(void* handle, unsigned int nAccessMode, unsigned short nSwitchoverKey)
{
    sdk().vendor.record(Call("MV_CC_OpenDevice", nAccessMode, nSwitchoverKey));
    int code;
    if (injected("MV_CC_OpenDevice", &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    if (h->open)
        return MV_E_CALLORDER;
    DeviceState& s = *h->state;
    // An absent device is reported as a network error before access is considered, so
    // MV_E_ACCESS_DENIED means the device is there but in use or marked inaccessible.
    if (!s.dev->present())
        return MV_E_NETER;
    if (s.openBy || !s.accessible)
        return MV_E_ACCESS_DENIED;
    s.openBy = h;
    h->open = true;
    // Opening again is what revives a handle whose device was lost; the caller has to close it
    // first, as open is still set.
    h->lost = false;
    h->stop = false;
    const QString trigger = s.dev->setup().extra.value("trigger").toString();
    // Without a "trigger" entry the pointer is null, and watch then never treats the device as
    // triggered.
    h->trigger = trigger.isEmpty() ? nullptr : camsim::TriggerLine::Open(trigger.toStdString());
    // Started last, with the fields already set. The lock is still held, so the thread's first
    // look at the settings waits until this call returns.
    h->watcher = std::thread(watch, h);
    return MV_OK;
}

// Works on a lost device too, because only open is checked. A second close is an error here,
// whereas destroying a closed handle is not.
int MV_CC_CloseDevice(void* handle)
{
    sdk().vendor.record("MV_CC_CloseDevice");
    std::unique_lock<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    if (!h->open)
        return MV_E_CALLORDER;
    closeLocked(h, lock);
    return MV_OK;
}

int MV_CC_StartGrabbing(void* handle)
{
    sdk().vendor.record("MV_CC_StartGrabbing");
    int code;
    if (injected("MV_CC_StartGrabbing", &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    if (!h->open || h->lost)
        return MV_E_CALLORDER;
    // Only a flag: the thread has been running since the device was opened and begins to send at
    // the end of one of its next rounds.
    h->grabbing = true;
    return MV_OK;
}

int MV_CC_StopGrabbing(void* handle)
{
    sdk().vendor.record("MV_CC_StopGrabbing");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    if (!h->open)
        return MV_E_CALLORDER;
    // Does not wait for the device thread, so a callback that deliver has already picked up can
    // still run after this returns.
    h->grabbing = false;
    return MV_OK;
}

// Accepted on a closed handle too. A null callback ends delivery, because deliver sends nothing
// without one.
int MV_CC_RegisterImageCallBack(void* handle, MvImageCallBack cb, void* pUser)
{
    sdk().vendor.record("MV_CC_RegisterImageCallBack");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    h->image = cb;
    h->imageUser = pUser;
    h->state->lastImage = cb;
    h->state->lastImageUser = pUser;
    return MV_OK;
}

// The callback is read at the moment the loss is noticed, so one registered afterwards is not told
// about it.
int MV_CC_RegisterExceptionCallBack(void* handle, MvExceptionCallBack cb, void* pUser)
{
    sdk().vendor.record("MV_CC_RegisterExceptionCallBack");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    h->exception = cb;
    h->exceptionUser = pUser;
    h->state->lastException = cb;
    h->state->lastExceptionUser = pUser;
    return MV_OK;
}

namespace {
// The open, living device of a handle for a feature call; null with the code.
DeviceState* featureTarget(void* handle, int* code)
{
    Handle* h = handleOf(handle);
    if (!h) {
        *code = MV_E_HANDLE;
        return nullptr;
    }
    // A lost device refuses features with the same code as a closed one.
    if (!h->open || h->lost) {
        *code = MV_E_CALLORDER;
        return nullptr;
    }
    return h->state;
}
}  // namespace

namespace {
// A feature call: recorded, failed when a failure of `function` is injected
// (null: never), else `apply` on the handle's device under the lock.
template <typename Apply>
int onFeature(void* handle, const std::string& line, const char* function, Apply apply)
{
    sdk().vendor.record(line);
    int code;
    if (function && injected(function, &code))
        return code;
    // Held while apply runs, so apply must not call an SDK function, which would lock the mutex
    // again.
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = featureTarget(handle, &code);
    return s ? apply(*s) : code;
}

// `apply` on the feature `key` of `features`; MV_E_SUPPORT when there is none.
template <typename Map, typename Apply>
int withFeature(Map& features, const char* key, Apply apply)
{
    // Uses find because operator[] would create an unknown feature instead of reporting it.
    const auto it = features.find(key);
    return it == features.end() ? MV_E_SUPPORT : apply(it->second);
}
}  // namespace

// Hands out the current value together with its limits and step. The handle and key are checked
// first, so a null value with an unknown key gives MV_E_SUPPORT.
int MV_CC_GetIntValue(void* handle, const char* key, MVCC_INTVALUE* value)
{
    return onFeature(handle, Call("MV_CC_GetIntValue", key), nullptr, [&](DeviceState& s) {
        return withFeature(s.current.ints, key, [&](const MVCC_INTVALUE& f) {
            if (!value)
                return MV_E_PARAMETER;
            *value = f;
            return MV_OK;
        });
    });
}

// Both limits are allowed, and a value outside them is refused rather than clamped: sharpness 101
// against a maximum of 100 returns MV_E_PARAMETER and leaves the old value.
int MV_CC_SetIntValue(void* handle, const char* key, unsigned int v)
{
    return onFeature(handle, Call("MV_CC_SetIntValue", key, v), "MV_CC_SetIntValue", [&](DeviceState& s) {
        return withFeature(s.current.ints, key, [&](MVCC_INTVALUE& f) {
            if (v < f.nMin || v > f.nMax)
                return MV_E_PARAMETER;
            f.nCurValue = v;
            return MV_OK;
        });
    });
}

int MV_CC_GetFloatValue(void* handle, const char* key, MVCC_FLOATVALUE* value)
{
    return onFeature(handle, Call("MV_CC_GetFloatValue", key), nullptr, [&](DeviceState& s) {
        return withFeature(s.current.floats, key, [&](const MVCC_FLOATVALUE& f) {
            if (!value)
                return MV_E_PARAMETER;
            *value = f;
            return MV_OK;
        });
    });
}

// Refuses instead of clamping, like the integer call: by default gain 17.0 is accepted and 17.5 is
// not.
int MV_CC_SetFloatValue(void* handle, const char* key, float v)
{
    return onFeature(handle, Call("MV_CC_SetFloatValue", key, v), "MV_CC_SetFloatValue", [&](DeviceState& s) {
        return withFeature(s.current.floats, key, [&](MVCC_FLOATVALUE& f) {
            if (v < f.fMin || v > f.fMax)
                return MV_E_PARAMETER;
            f.fCurValue = v;
            return MV_OK;
        });
    });
}

int MV_CC_SetEnumValue(void* handle, const char* key, unsigned int v)
{
    return onFeature(handle, Call("MV_CC_SetEnumValue", key, v), "MV_CC_SetEnumValue", [&](DeviceState& s) {
        return withFeature(s.current.enums, key, [&](unsigned& f) {
            // PixelFormat is the one enumeration whose value is checked: grey devices take MONO8
            // alone, colour devices also Bayer and RGB. Other features store the number as given.
            const bool color = s.dev->setup().color;
            if (std::string(key) == "PixelFormat" && v != MV_PIXEL_MONO8 &&
                !(color && (v == MV_PIXEL_BAYER_RG8 || v == MV_PIXEL_RGB8_PACKED)))
                return MV_E_SUPPORT;
            f = v;
            return MV_OK;
        });
    });
}

int MV_CC_SetBoolValue(void* handle, const char* key, bool v)
{
    return onFeature(handle, Call("MV_CC_SetBoolValue", key, v ? 1 : 0), nullptr, [&](DeviceState& s) {
        return withFeature(s.current.bools, key, [&](bool& f) {
            f = v;
            return MV_OK;
        });
    });
}

int MV_CC_SetCommandValue(void* handle, const char* key)
{
    return onFeature(handle, Call("MV_CC_SetCommandValue", key), nullptr, [&](DeviceState& s) {
        if (std::string(key) != "UserSetLoad")
            return MV_E_SUPPORT;
        // Read before the next line overwrites it together with the other settings.
        const unsigned selector = s.current.enums["UserSetSelector"];
        s.current = s.userSet;                        // the user set's values ...
        s.current.enums["UserSetSelector"] = selector;   // ... under the selector that chose it
        return MV_OK;
    });
}

// These shorthands go through the general getters, so the call record shows MV_CC_GetFloatValue
// with "Gain" rather than this name.
int MV_CC_GetGain(void* handle, MVCC_FLOATVALUE* v) { return MV_CC_GetFloatValue(handle, "Gain", v); }
int MV_CC_GetGamma(void* handle, MVCC_FLOATVALUE* v) { return MV_CC_GetFloatValue(handle, "Gamma", v); }
int MV_CC_GetSharpness(void* handle, MVCC_INTVALUE* v) { return MV_CC_GetIntValue(handle, "Sharpness", v); }

int MV_CC_ConvertPixelType(void* handle, MV_CC_PIXEL_CONVERT_PARAM* p)
{
    {
        // The lock covers just the handle check, as the conversion works on the caller's buffers
        // and uses no device state. The device need not be open.
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (!handleOf(handle))
            return MV_E_HANDLE;
    }
    if (!p || !p->pSrcData || !p->pDstBuffer || p->enDstPixelType != MV_PIXEL_RGB8_PACKED)
        return MV_E_PARAMETER;
    // Widened before multiplying, so large dimensions do not overflow the narrower type of the
    // fields.
    const size_t pixels = size_t(p->nWidth) * p->nHeight;
    const size_t srcBytes = p->enSrcPixelType == MV_PIXEL_RGB8_PACKED ? pixels * 3 : pixels;
    if (p->enSrcPixelType != MV_PIXEL_MONO8 && p->enSrcPixelType != MV_PIXEL_BAYER_RG8 &&
        p->enSrcPixelType != MV_PIXEL_RGB8_PACKED)
        return MV_E_SUPPORT;
    // For 1600 x 1200 pixels a grey or Bayer source needs 1920000 bytes, and the RGB destination
    // 5760000. Checked before the first write, so a refused call leaves the destination untouched.
    if (p->nSrcDataLen < srcBytes || p->nDstBufferSize < pixels * 3)
        return MV_E_PARAMETER;
    unsigned char* out = p->pDstBuffer;
    const unsigned char* in = p->pSrcData;
    switch (p->enSrcPixelType) {
    case MV_PIXEL_MONO8:
        // Repeating the grey value in all three channels gives a neutral RGB pixel.
        for (size_t i = 0; i < pixels; ++i)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        break;
    case MV_PIXEL_BAYER_RG8:
        camsim::BayerRG8ToRgb24(in, p->nWidth, p->nHeight, out);
        break;
    default:
        std::memcpy(out, in, pixels * 3);
    }
    p->nDstLen = unsigned(pixels * 3);
    return MV_OK;
}

// Needs a handle but not an open device, so a device can be given a new address before it is
// opened.
int MV_GIGE_ForceIpEx(void* handle, unsigned int nIP, unsigned int nSubNetMask, unsigned int nDefaultGateWay)
{
    sdk().vendor.record(Call("MV_GIGE_ForceIpEx", nIP, nSubNetMask, nDefaultGateWay));
    int code;
    if (injected("MV_GIGE_ForceIpEx", &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return MV_E_HANDLE;
    DeviceState& s = *h->state;
    if (s.usb)
        return MV_E_SUPPORT;
    if (!s.dev->present())
        return MV_E_NETER;
    MV_GIGE_DEVICE_INFO& g = s.record.SpecialInfo.stGigEInfo;
    // Written into the stored record itself, so lists already handed out show the new address as
    // well. The byte order is that of ipFromText, first number on top.
    g.nCurrentIp = nIP;
    g.nCurrentSubNetMask = nSubNetMask;
    g.nDefultGateWay = nDefaultGateWay;
    return MV_OK;
}

// ---------------------------------------------------------------------------
// test controls

namespace mvssim {

camsim::SimVendor& Sim() { return sdk().vendor; }

void Reset()
{
    std::unique_lock<std::mutex> lock(sdk().mutex);
    // Works on a copy, because the loop erases from the real set and closeLocked gives up the lock
    // along the way.
    const std::set<Handle*> handles = sdk().handles;
    for (Handle* h : handles) {
        closeLocked(h, lock);
        sdk().handles.erase(h);
        delete h;
    }
    sdk().autoDelivery = true;
    lock.unlock();
    sdk().vendor.reset();
    // the records stay where they are (lists may still point at them); they are
    // no longer enumerated because their devices are retired
}

// Affects later opens and accessibility queries; a handle that already has the device open keeps
// it.
void SetAccessible(const std::string& serial, bool accessible)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->accessible = accessible;
}

MV_GIGE_DEVICE_INFO GigEInfo(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s ? s->record.SpecialInfo.stGigEInfo : MV_GIGE_DEVICE_INFO{};
}

// Takes minimum before maximum, while the stored value has them the other way round. Writing the
// user set too keeps a later UserSetLoad from undoing the change.
void SetFloat(const std::string& serial, const std::string& name, float cur, float min, float max)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->current.floats[name] = s->userSet.floats[name] = {cur, max, min};
}

// Sets both copies like SetFloat, and also resets the step to 1, even for a width whose step was
// 8.
void SetInt(const std::string& serial, const std::string& name, unsigned cur, unsigned min, unsigned max)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->current.ints[name] = s->userSet.ints[name] = {cur, max, min, 1};
}

// Leaves the current value alone, so the change shows after UserSetLoad. The load copies the
// limits too, hence the raised maximum: sharpness 150 turns a limit of 100 into 150.
void SetUserSetInt(const std::string& serial, const std::string& name, unsigned value)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial)) {
        MVCC_INTVALUE& v = s->userSet.ints[name];
        v.nCurValue = value;
        v.nMax = std::max(v.nMax, value);
    }
}

MVCC_FLOATVALUE Float(const std::string& serial, const std::string& name)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s ? s->current.floats[name] : MVCC_FLOATVALUE{};
}

MVCC_INTVALUE Int(const std::string& serial, const std::string& name)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s ? s->current.ints[name] : MVCC_INTVALUE{};
}

unsigned Enum(const std::string& serial, const std::string& name)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s ? s->current.enums[name] : 0;
}

// Replaces the whole override, so fields from an earlier one do not linger.
void SetFrameOverride(const std::string& serial, const FrameOverride& o)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->frameOverride = o;
}

void SetAutoDelivery(bool on)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().autoDelivery = on;
}

// Runs the callback on the calling thread, whatever the trigger mode or automatic delivery say.
// False means that no handle has the device open, or that it is not grabbing, is lost or has no
// image callback. The lock is released before deliver, which takes it itself.
bool DeliverFrame(const std::string& serial)
{
    Handle* h = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = stateBySerial(serial);
        h = s ? s->openBy : nullptr;
    }
    return h && deliver(h);
}

// Goes around the handle: neither open nor grabbing is checked, so this imitates a callback that
// arrives after a close. A frame number is used up even when image is false, and msg 0 sends no
// exception.
void FireLastCallbacks(const std::string& serial, bool image, unsigned msg)
{
    Frame fr;
    MvImageCallBack imageCb = nullptr;
    MvExceptionCallBack exceptionCb = nullptr;
    void *imageUser = nullptr, *exceptionUser = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = stateBySerial(serial);
        if (!s)
            return;
        fr = makeFrame(*s);
        imageCb = s->lastImage;
        imageUser = s->lastImageUser;
        exceptionCb = s->lastException;
        exceptionUser = s->lastExceptionUser;
    }
    if (image && imageCb)
        imageCb(fr.data.data(), &fr.info, imageUser);
    if (msg && exceptionCb)
        exceptionCb(msg, exceptionUser);
}

// Counts handles created and not yet destroyed, open or closed, so a test can tell whether all of
// them were given back.
int LiveHandles()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return int(sdk().handles.size());
}

}  // namespace mvssim
