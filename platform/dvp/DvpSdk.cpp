// The DVP stand-in: dvpRefresh takes a picture of the devices present, dvpEnum
// reads from it, a device is opened by its name (one handle at a time), and an
// open handle hands out one frame per frame time through dvpGetFrame. A device
// that goes away while open fires the disconnect event once; its handle then
// fails every grab until it is closed. Its pictures follow the exposure time and
// the analogue gain, or keep the reference brightness while the automatic
// exposure runs.

#include "platform/dvp/DvpSdk.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/camsim/Exposure.h"
#include "platform/camsim/PixelFormats.h"
#include "platform/camsim/PresenceWatch.h"
#include "platform/camsim/StandInTables.h"
#include "platform/dvp/DvpSim.h"

namespace {

using camsim::Call;
using camsim::SimDevice;
using Clock = std::chrono::steady_clock;
constexpr int kDefaultFrameMs = 66;   // 15 frames a second

struct Handle;

// What stays with a device between handles, guarded by sdk().mutex. openBy is a plain pointer that
// marks the device as busy; HandleTable::close() clears it when that handle is closed.
struct DeviceState
{
    std::shared_ptr<SimDevice> dev;
    dvpCameraInfo info{};
    dvpFloatDescr gain{1.0f, 16.0f, 1.0f, 0.1f};
    double exposureUs = 10000.0;   // the generated pictures are those of 10 ms at gain 1
    float analogGain = 1.0f;
    int aeOperation = 0;           // 0 off; else the automatic exposure runs
    std::map<std::string, dvpInt32Descr> ints;
    dvpsim::FrameOverride frameOverride;
    Handle* openBy = nullptr;
    unsigned frameNo = 0;
    int triggerSource = -1;
    bool triggerState = false;
    int targetFormat = 0;
    dvpEventCallback lastCallback = nullptr;
    void* lastContext = nullptr;
};

// One open of a device. The table and running grabs share ownership, so a handle closed during a
// dvpGetFrame lives until that call returns. closed and lost are never cleared; after a loss a new
// handle is needed.
struct Handle
{
    dvpHandle id = 0;
    DeviceState* state = nullptr;
    int stream = DVP_STREAM_STOPPED;
    bool closed = false;
    bool lost = false;
    dvpEventCallback callback = nullptr;
    void* context = nullptr;
    std::vector<unsigned char> frame;   // data of the last dvpGetFrame
    Clock::time_point nextDue;
    camsim::PresenceWatch watch;
};

// Fills the rest with zeros and cuts the text at size - 1 bytes, so dst always ends in a zero: of
// 70 characters, a 64-byte field keeps 63. size must be at least 1, or size - 1 wraps.
void copyText(char* dst, size_t size, const std::string& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

// Runs once per device, from DeviceStates::of(), which has set dev by then. Without a "name" key a
// device with serial "A1" is called "DVP-A1".
void initState(DeviceState& s)
{
    const camsim::DeviceSetup& setup = s.dev->setup();
    copyText(s.info.FriendlyName, sizeof s.info.FriendlyName,
             setup.extra.value("name").toString(QString::fromStdString("DVP-" + setup.serial)).toStdString());
    copyText(s.info.SerialNumber, sizeof s.info.SerialNumber, setup.serial);
    s.ints["Sharpness"] = {0, 48, 0, 1};
    s.ints["Contrast"] = {-50, 50, 0, 1};
    s.ints["Gamma"] = {1, 1000, 100, 1};
    s.targetFormat = setup.color ? DVP_FORMAT_RGB24 : DVP_FORMAT_MONO8;
}

// Lock order: mutex first, then the vendor's own, which stateBySerial() takes inside. SimVendor
// never takes this mutex in return.
struct Sdk
{
    std::mutex mutex;
    std::condition_variable wake;   // stream changes and closes
    camsim::SimVendor vendor{"dvp"};
    camsim::DeviceStates<DeviceState> states{initState};
    camsim::HandleTable<Handle, dvpHandle> handles;
    std::vector<DeviceState*> refreshed;
    int frameMs = kDefaultFrameMs;
};

Sdk& sdk()
{
    // Never deleted, so device threads still running at exit find it intact.
    static Sdk* s = new Sdk;
    return *s;
}

// Both need sdk().mutex held, since the first sight of a device inserts its state. The state holds
// a shared pointer to its device, so the address that serves as map key is not reused by another
// one.
DeviceState& stateOf(const std::shared_ptr<SimDevice>& dev) { return sdk().states.of(dev); }
DeviceState* stateBySerial(const std::string& serial) { return sdk().states.bySerial(sdk().vendor, serial); }

bool injected(const std::string& function, dvpStatus* code)
{
    return sdk().vendor.takeFailure(function, code);
}

// The open handle; caller holds the lock.
Handle* handleOf(dvpHandle id) { return sdk().handles.find(id); }

// A setter on an open handle: record, injected failure, then `apply` under the lock.
template <typename Apply>
dvpStatus setOn(dvpHandle id, const std::string& line, const char* function, Apply apply)
{
    // Recording and injection come before the handle check, so a call on a closed handle is logged
    // too and can use up a planned failure. apply runs with the lock held and must not call
    // anything that takes it again.
    sdk().vendor.record(line);
    dvpStatus code;
    if (injected(function, &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(id);
    if (!h)
        return DVP_STATUS_INVALID_HANDLE;
    return apply(*h);
}

// Runs on the handle's device thread. It gets the number, not a pointer, so a report that comes
// after the close finds no handle and ends.
void onPresence(dvpHandle id, bool present)
{
    if (present)
        return;   // a returned device is opened by name again
    dvpEventCallback cb = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        Handle* h = handleOf(id);
        // lost makes the report single: a device that goes, returns and goes again under the same
        // handle fires the event once.
        if (!h || h->lost)
            return;
        h->lost = true;
        cb = h->callback;
        context = h->context;
    }
    sdk().wake.notify_all();
    // Called with the lock released: a callback that calls, say, dvpStop takes it again and would
    // otherwise block itself.
    if (cb)
        cb(id, DVP_EVENT_DISCONNECTED, context, 0);
}

}  // namespace

dvpStatus dvpRefresh(dvpUint32* pCount)
{
    sdk().vendor.record("dvpRefresh");
    dvpStatus code;
    if (injected("dvpRefresh", &code))
        return code;
    const auto devices = sdk().vendor.devices();
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // The pointers stay valid because DeviceStates never drops a state. A refresh that fails above
    // keeps the former list.
    sdk().refreshed.clear();
    for (const auto& d : devices)
        if (d->present())
            sdk().refreshed.push_back(&stateOf(d));
    if (pCount)
        *pCount = dvpUint32(sdk().refreshed.size());
    return DVP_STATUS_OK;
}

dvpStatus dvpEnum(dvpUint32 index, dvpCameraInfo* info)
{
    sdk().vendor.record(Call("dvpEnum", index));
    dvpStatus code;
    // A failure can be planned for one index, as "dvpEnum 1", or for any, as "dvpEnum". The first
    // is asked first and, when it hits, leaves the general one untouched.
    if (injected(Call("dvpEnum", index), &code) || injected("dvpEnum", &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // Answers from the last refresh: a device gone since then is still listed, and before the
    // first refresh no index is found.
    if (!info || index >= sdk().refreshed.size())
        return DVP_STATUS_NOT_FOUND;
    *info = sdk().refreshed[index]->info;
    return DVP_STATUS_OK;
}

dvpStatus dvpOpenByName(const char* name, int mode, dvpHandle* pHandle)
{
    sdk().vendor.record(Call("dvpOpenByName", name ? name : "", mode));
    dvpStatus code;
    if (injected("dvpOpenByName", &code))
        return code;
    if (!name || !pHandle)
        return DVP_STATUS_FAILED;
    const auto devices = sdk().vendor.devices();
    std::shared_ptr<Handle> h;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = nullptr;
        for (const auto& d : devices)
            if (d->present() && std::strncmp(stateOf(d).info.FriendlyName, name, 64) == 0)
                s = &stateOf(d);
        if (!s)
            return DVP_STATUS_NOT_FOUND;
        // A lost handle keeps the device busy too, until it is closed.
        if (s->openBy)
            return DVP_STATUS_BUSY;
        h = std::make_shared<Handle>();
        h->state = s;
        s->openBy = h.get();
        // The format goes back to the device's default on each open; exposure, gain and trigger
        // settings carry over from the handle before.
        s->targetFormat = s->dev->setup().color ? DVP_FORMAT_RGB24 : DVP_FORMAT_MONO8;
        *pHandle = sdk().handles.add(h);
    }
    const dvpHandle id = h->id;
    // Started after the handle is in the table and the lock is released, so a first report can
    // find the handle and take the lock.
    h->watch.start(h->state->dev, [id](bool present) { onPresence(id, present); });
    return DVP_STATUS_OK;
}

// Takes no injected failure. A lost handle still counts as valid; only closing ends that.
dvpStatus dvpIsValid(dvpHandle handle, bool* pIsValid)
{
    sdk().vendor.record("dvpIsValid");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (pIsValid)
        *pIsValid = handleOf(handle) != nullptr;
    return DVP_STATUS_OK;
}

dvpStatus dvpGetStreamState(dvpHandle handle, int* pState)
{
    sdk().vendor.record("dvpGetStreamState");
    dvpStatus code;
    if (injected("dvpGetStreamState", &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(handle);
    if (!h)
        return DVP_STATUS_INVALID_HANDLE;
    if (pState)
        *pState = h->stream;
    return DVP_STATUS_OK;
}

dvpStatus dvpStart(dvpHandle handle)
{
    const dvpStatus r = setOn(handle, "dvpStart", "dvpStart", [](Handle& h) {
        if (h.lost)
            return DVP_STATUS_IO_ERROR;
        h.stream = DVP_STREAM_STARTED;
        // The first frame is due at once.
        h.nextDue = Clock::now();
        return DVP_STATUS_OK;
    });
    sdk().wake.notify_all();
    return r;
}

dvpStatus dvpStop(dvpHandle handle)
{
    const dvpStatus r = setOn(handle, "dvpStop", "dvpStop", [](Handle& h) {
        h.stream = DVP_STREAM_STOPPED;
        return DVP_STATUS_OK;
    });
    // A grab waiting on another thread sees the stream stopped and returns DVP_STATUS_TIME_OUT, as
    // its handle is neither closed nor lost.
    sdk().wake.notify_all();
    return r;
}

dvpStatus dvpClose(dvpHandle handle)
{
    sdk().vendor.record("dvpClose");
    // Called without the lock: close() takes it itself and has released it before stopping the
    // device thread, whose onPresence() may be waiting for it.
    return sdk().handles.close(handle, sdk().mutex, sdk().wake) ? DVP_STATUS_OK : DVP_STATUS_INVALID_HANDLE;
}

dvpStatus dvpSetExposure(dvpHandle handle, double v)
{
    return setOn(handle, Call("dvpSetExposure", v), "dvpSetExposure", [v](Handle& h) {
        h.state->exposureUs = v;
        return DVP_STATUS_OK;
    });
}

dvpStatus dvpGetAnalogGainDescr(dvpHandle handle, dvpFloatDescr* d)
{
    return setOn(handle, "dvpGetAnalogGainDescr", "dvpGetAnalogGainDescr", [d](Handle& h) {
        if (d)
            *d = h.state->gain;
        return DVP_STATUS_OK;
    });
}

dvpStatus dvpSetAnalogGain(dvpHandle handle, float v)
{
    return setOn(handle, Call("dvpSetAnalogGain", v), "dvpSetAnalogGain", [v](Handle& h) {
        h.state->analogGain = v;
        return DVP_STATUS_OK;
    });
}

namespace {
// The three getters share the name "dvpGetDescr" for injection, so a planned failure hits
// whichever is called first; the record tells them apart, as "dvpGetDescr Gamma".
dvpStatus intDescr(dvpHandle handle, const char* name, dvpInt32Descr* d)
{
    return setOn(handle, Call("dvpGetDescr", name), "dvpGetDescr", [d, name](Handle& h) {
        if (d)
            *d = h.state->ints[name];
        return DVP_STATUS_OK;
    });
}
// For settings the simulated pictures do not depend on: the value reaches the call record and
// nothing else.
dvpStatus plain(dvpHandle handle, const std::string& line, const char* function)
{
    return setOn(handle, line, function, [](Handle&) { return DVP_STATUS_OK; });
}
}  // namespace

dvpStatus dvpGetSharpnessDescr(dvpHandle handle, dvpInt32Descr* d) { return intDescr(handle, "Sharpness", d); }
dvpStatus dvpGetContrastDescr(dvpHandle handle, dvpInt32Descr* d) { return intDescr(handle, "Contrast", d); }
dvpStatus dvpGetGammaDescr(dvpHandle handle, dvpInt32Descr* d) { return intDescr(handle, "Gamma", d); }
dvpStatus dvpSetSharpness(dvpHandle handle, int v) { return plain(handle, Call("dvpSetSharpness", v), "dvpSetSharpness"); }
dvpStatus dvpSetContrast(dvpHandle handle, int v) { return plain(handle, Call("dvpSetContrast", v), "dvpSetContrast"); }
dvpStatus dvpSetGamma(dvpHandle handle, int v) { return plain(handle, Call("dvpSetGamma", v), "dvpSetGamma"); }
dvpStatus dvpSetGammaState(dvpHandle handle, bool s) { return plain(handle, Call("dvpSetGammaState", s), "dvpSetGammaState"); }
dvpStatus dvpSetContrastState(dvpHandle handle, bool s)
{
    return plain(handle, Call("dvpSetContrastState", s), "dvpSetContrastState");
}
dvpStatus dvpSetSharpnessState(dvpHandle handle, bool s)
{
    return plain(handle, Call("dvpSetSharpnessState", s), "dvpSetSharpnessState");
}
dvpStatus dvpSetConfigString(dvpHandle handle, const char* name, const char* value)
{
    return plain(handle, Call("dvpSetConfigString", name ? name : "", value ? value : ""), "dvpSetConfigString");
}
dvpStatus dvpSetAeOperation(dvpHandle handle, int op)
{
    return setOn(handle, Call("dvpSetAeOperation", op), "dvpSetAeOperation", [op](Handle& h) {
        // Any value but 0 makes dvpGetFrame ignore exposure and gain; both stay stored and count
        // again once it is 0.
        h.state->aeOperation = op;
        return DVP_STATUS_OK;
    });
}
dvpStatus dvpSetLinkTimeout(dvpHandle handle, dvpUint32 ms) { return plain(handle, Call("dvpSetLinkTimeout", ms), "dvpSetLinkTimeout"); }

dvpStatus dvpSetTriggerState(dvpHandle handle, bool state)
{
    return setOn(handle, Call("dvpSetTriggerState", state), "dvpSetTriggerState", [state](Handle& h) {
        h.state->triggerState = state;
        return DVP_STATUS_OK;
    });
}

dvpStatus dvpSetTriggerSource(dvpHandle handle, int source)
{
    return setOn(handle, Call("dvpSetTriggerSource", source), "dvpSetTriggerSource", [source](Handle& h) {
        h.state->triggerSource = source;
        return DVP_STATUS_OK;
    });
}

dvpStatus dvpSetTargetFormat(dvpHandle handle, int format)
{
    return setOn(handle, Call("dvpSetTargetFormat", format), "dvpSetTargetFormat", [format](Handle& h) {
        // Grey is always accepted, R-G-B only on a colour device. A refusal leaves the format as
        // it was.
        if (format != DVP_FORMAT_MONO8 && !(format == DVP_FORMAT_RGB24 && h.state->dev->setup().color))
            return DVP_STATUS_FAILED;
        h.state->targetFormat = format;
        return DVP_STATUS_OK;
    });
}

dvpStatus dvpGetRoi(dvpHandle handle, dvpRegion* roi)
{
    return setOn(handle, "dvpGetRoi", "dvpGetRoi", [roi](Handle& h) {
        if (roi)
            *roi = dvpRegion{0, 0, h.state->dev->setup().width, h.state->dev->setup().height};
        return DVP_STATUS_OK;
    });
}

dvpStatus dvpRegisterEventCallback(dvpHandle handle, dvpEventCallback proc, int event, void* context)
{
    return setOn(handle, Call("dvpRegisterEventCallback", event), "dvpRegisterEventCallback",
                 [=](Handle& h) {
                     // Other events are accepted and ignored. The pair is kept with the device as
                     // well, so FireLastEvent() can still reach it after the handle is closed.
                     if (event == DVP_EVENT_DISCONNECTED) {
                         h.callback = proc;
                         h.context = context;
                         h.state->lastCallback = proc;
                         h.state->lastContext = context;
                     }
                     return DVP_STATUS_OK;
                 });
}

dvpStatus dvpGetFrame(dvpHandle handle, dvpFrame* frame, void** buffer, dvpUint32 timeoutMs)
{
    sdk().vendor.record("dvpGetFrame");
    dvpStatus code;
    if (injected("dvpGetFrame", &code))
        return code;
    if (!frame || !buffer)
        return DVP_STATUS_FAILED;
    std::unique_lock<std::mutex> lock(sdk().mutex);
    // The shared pointer keeps the handle alive: the wait below releases the lock, and a
    // dvpClose() may take it out of the table meanwhile.
    const std::shared_ptr<Handle> h = sdk().handles.shared(handle);
    if (!h)
        return DVP_STATUS_INVALID_HANDLE;
    auto stopped = [&] { return h->closed || h->lost || h->stream != DVP_STREAM_STARTED; };
    if (h->stream != DVP_STREAM_STARTED)
        return DVP_STATUS_NOT_STARTED;
    // Asks the device directly as well, since the device thread looks only every 20 ms and may not
    // have set lost yet.
    if (h->lost || !h->state->dev->present())
        return DVP_STATUS_IO_ERROR;
    // a triggered camera waits for its input, which never comes here
    const auto due = h->state->triggerState ? Clock::time_point::max() : h->nextDue;
    if (!camsim::WaitFrameDue(lock, sdk().wake, due, int(timeoutMs), stopped))
        return h->closed ? DVP_STATUS_INVALID_HANDLE : h->lost ? DVP_STATUS_IO_ERROR : DVP_STATUS_TIME_OUT;
    // Late grabs do not pile up frames. At 66 ms, a frame due at 0 and taken at 10 puts the next
    // at 66; taken at 200 it puts the next at 200.
    h->nextDue = std::max(h->nextDue + std::chrono::milliseconds(sdk().frameMs), Clock::now());

    DeviceState& s = *h->state;
    const dvpsim::FrameOverride& o = s.frameOverride;
    const int format = o.format ? o.format : s.targetFormat;
    const int w = o.width ? o.width : s.dev->setup().width;
    const int hgt = o.height ? o.height : s.dev->setup().height;
    const bool ae = s.aeOperation != 0;
    // 10 ms at gain 1 is the reference: 20000 us gives a factor of 2.0, 5000 us one of 0.5.
    // frameNo belongs to the device, so the picture sequence runs on across a stop or a new open.
    const cv::Mat picture =
        camsim::Exposed(s.dev->picture(int(s.frameNo), w, hgt), ae ? 1.0 : s.exposureUs / 10000.0,
                        ae ? 1.0 : s.analogGain, std::hash<std::string>()(s.dev->setup().serial) + s.frameNo);
    // *buffer points into this vector, so the data holds until the next dvpGetFrame on the handle
    // or the handle's end. An override format other than DVP_FORMAT_RGB24 gets grey data under its
    // own number.
    h->frame = format == DVP_FORMAT_RGB24 ? camsim::ToRgb24(picture) : camsim::ToMono8(picture);
    *frame = dvpFrame{format, 0, dvpUint32(w), dvpUint32(hgt), dvpUint32(h->frame.size()), s.frameNo++};
    *buffer = h->frame.data();
    return DVP_STATUS_OK;
}

// ---------------------------------------------------------------------------
// test controls

namespace dvpsim {

camsim::SimVendor& Sim() { return sdk().vendor; }

void Reset()
{
    // closeAll() takes the lock itself, so it must run before the lock below.
    sdk().handles.closeAll(sdk().mutex, sdk().wake);
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().refreshed.clear();
    sdk().frameMs = kDefaultFrameMs;
    // Device states stay in their table, but the vendor no longer finds them; a device added later
    // with the same serial is a new SimDevice and starts with a fresh state.
    sdk().vendor.reset();
}

void SetGainRange(const std::string& serial, float min, float max)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->gain = dvpFloatDescr{min, max, min, 0.1f};
}

void SetIntRange(const std::string& serial, const std::string& name, int min, int max)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->ints[name] = dvpInt32Descr{min, max, min, 1};
}

void SetFrameOverride(const std::string& serial, const FrameOverride& o)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->frameOverride = o;
}

void SetFrameInterval(int ms)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // Used when the next due time is worked out, so a frame already scheduled keeps its time. At 0
    // every frame is due at once.
    sdk().frameMs = std::max(0, ms);
}

int OpenHandles()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return int(sdk().handles.size());
}

int TriggerSource(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    // -1 stands for an unknown serial as well as for a source not set yet.
    return s ? s->triggerSource : -1;
}

bool TriggerState(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s && s->triggerState;
}

int TargetFormat(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s ? s->targetFormat : 0;
}

void FireLastEvent(const std::string& serial, int event)
{
    dvpEventCallback cb = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = stateBySerial(serial);
        if (!s)
            return;
        cb = s->lastCallback;
        context = s->lastContext;
    }
    // Handle number 0 belongs to no open handle, as HandleTable counts from 1. The call runs
    // outside the lock, like the one in onPresence().
    if (cb)
        cb(0, event, context, 0);
}

}  // namespace dvpsim
