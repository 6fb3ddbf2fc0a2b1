// The MindVision stand-in: CameraEnumerateDevice lists the devices present,
// CameraInit opens one by its record's serial (one handle at a time), and a
// playing handle hands out one raw frame per frame time (grey for a grey sensor
// or in grey media type, else a red-green Bayer mosaic), which the image
// processor turns into the output format. Its pictures follow the exposure time
// and the analogue gain. A device that goes away or comes back while open is
// reported to the connection callback.

#include "platform/mindvision/MindSdk.h"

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
#include "platform/mindvision/MindSim.h"

namespace {

using camsim::Call;
using camsim::SimDevice;
using Clock = std::chrono::steady_clock;
constexpr int kDefaultFrameMs = 66;   // 15 frames a second

// Declared early because DeviceState and Handle point at each other: the device knows who holds it
// open, the handle knows which device it drives.
struct Handle;

// Settings belong to the device, not to the handle: CameraInit resets nothing here, so values set
// through one handle are still in force for the next one that opens the same state. Read and
// changed with Sdk::mutex held.
struct DeviceState
{
    std::shared_ptr<SimDevice> dev;
    tSdkCameraDevInfo record{};
    tSdkCameraCapbility capability{};
    // Kept apart from the capability record because CameraGetAeAnalogGainRange reports it. Gain
    // counts in sixteenths, so 16 is 1 x and 400 is 25 x. The range is only reported;
    // CameraSetAnalogGain does not clamp to it.
    tSdkRange gainRange{16, 400};
    mindsim::Values current;
    // What CameraLoadParameter copies over current; SetFactory can replace it.
    mindsim::Values factory;
    // where a one-shot automatic exposure settles: the reference brightness
    double autoExposureUs = 10000.0;
    int autoGain = 16;
    // Not part of Values, so CameraLoadParameter leaves the chosen resolution as it is.
    tSdkImageResolution resolution{};
    int frameWidth = 0, frameHeight = 0;   // test override of the frame size
    // Null while the device is free; CameraInit refuses a second open as long as it is set.
    Handle* openBy = nullptr;
    // Counts per device and is not restarted by CameraPlay or CameraInit, so a reopened device
    // goes on with its next picture.
    unsigned frameNo = 0;
    // A second copy of the callback, kept on the device so that FireLastConnection can call it
    // without an open handle.
    CAMERA_CONNECTION_STATUS_CALLBACK lastCallback = nullptr;
    void* lastContext = nullptr;
};

// State of one opening of a device. It is held through shared_ptr so that a CameraGetImageBuffer
// call that is still waiting keeps the object alive while another thread closes the handle.
struct Handle
{
    CameraHandle id = 0;
    DeviceState* state = nullptr;
    bool playing = false;
    // Read after a wait in CameraGetImageBuffer, to tell a closed handle (invalid handle) from a
    // merely stopped one (timeout).
    bool closed = false;
    CAMERA_CONNECTION_STATUS_CALLBACK callback = nullptr;
    void* context = nullptr;
    // Owns the bytes that CameraGetImageBuffer hands out. The next frame on this handle replaces
    // them, so the caller's pointer is good only until then.
    std::vector<unsigned char> raw;
    bool rawHeld = false;
    // Earliest moment the next frame may be delivered; CameraPlay sets it and each delivered frame
    // moves it on.
    Clock::time_point nextDue;
    camsim::PresenceWatch watch;
};

// Fills the state of a device from its setup; the DeviceStates table receives it as its
// initialiser.
void initState(DeviceState& s)
{
    const camsim::DeviceSetup& setup = s.dev->setup();
    // At most size - 1 bytes are copied into a record that starts zeroed, so acSn always keeps its
    // terminating zero even when the serial is too long.
    std::memcpy(s.record.acSn, setup.serial.data(), std::min(setup.serial.size(), sizeof s.record.acSn - 1));
    s.capability.iMaxWidth = setup.width;
    s.capability.iMaxHeight = setup.height;
    s.capability.bMonoSensor = setup.color ? 0 : 1;
    s.capability.sSharpnessRange = {0, 100};
    s.capability.sContrastRange = {0, 200};
    s.capability.sGammaRange = {0, 1000};
    s.resolution = {0, 0, 0, setup.width, setup.height, setup.width, setup.height};
    s.current.ispOut = setup.color ? CAMERA_MEDIA_TYPE_RGB8 : CAMERA_MEDIA_TYPE_MONO8;
    // Must stay last: the factory set has to include the output format chosen just above, or
    // loading the defaults would switch a color device to a different format.
    s.factory = s.current;
}

struct Sdk
{
    // Guards the device states, the handle table and frameMs. The vendor's recording and failure
    // injection are called before it is taken.
    std::mutex mutex;
    // Signalled when a handle starts, stops or sees its device come or go, so that a waiting
    // CameraGetImageBuffer looks at its state again.
    std::condition_variable wake;
    camsim::SimVendor vendor{"mindvision"};
    camsim::DeviceStates<DeviceState> states{initState};
    camsim::HandleTable<Handle, CameraHandle> handles;
    int frameMs = kDefaultFrameMs;
};

Sdk& sdk()
{
    // Never deleted on purpose: a thread that still calls in while the program's static objects
    // are being destroyed finds the mutex and tables intact. The static initialisation itself is
    // thread-safe.
    static Sdk* s = new Sdk;
    return *s;
}

// These three lookups take no lock themselves; call them with the mutex held and keep using the
// result under it. The lookups by serial and by handle can give null, which callers must check.
DeviceState& stateOf(const std::shared_ptr<SimDevice>& dev) { return sdk().states.of(dev); }
DeviceState* stateBySerial(const std::string& serial) { return sdk().states.bySerial(sdk().vendor, serial); }

Handle* handleOf(CameraHandle id) { return sdk().handles.find(id); }

// A call on an open handle: record, injected failure, then `apply` under the lock.
template <typename Apply>
CameraSdkStatus on(CameraHandle id, const std::string& line, const char* function, Apply apply)
{
    // Recorded first, so that the call shows up in the record even when it then fails. An injected
    // failure also wins over the handle check: it is returned for an unknown handle too.
    sdk().vendor.record(line);
    CameraSdkStatus code;
    if (sdk().vendor.takeFailure(function, &code))
        return code;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(id);
    if (!h)
        return CAMERA_STATUS_INVALID_HANDLE;
    // The mutex is held while apply runs, so apply must not call another Camera function: the
    // mutex is not recursive and the thread would block itself.
    return apply(*h->state);
}

// Stores one member of the current values, picked by member pointer, exactly as given. There is no
// range check, so a value outside the reported range is accepted and read back unchanged.
template <typename T>
CameraSdkStatus setValue(CameraHandle id, const char* function, T mindsim::Values::*field, T v)
{
    return on(id, Call(function, v), function, [=](DeviceState& s) {
        s.current.*field = v;
        return CAMERA_STATUS_SUCCESS;
    });
}

// Counterpart of setValue. A null out still counts as success, and only the function name is
// recorded because there is no input value.
template <typename T>
CameraSdkStatus getValue(CameraHandle id, const char* function, T mindsim::Values::*field, T* out)
{
    return on(id, function, function, [=](DeviceState& s) {
        if (out)
            *out = s.current.*field;
        return CAMERA_STATUS_SUCCESS;
    });
}

// Runs when the handle's watch reports its device gone or back. It takes the handle's id rather
// than a pointer, so a report that arrives after the handle has left the table finds nothing and
// is dropped.
void onPresence(CameraHandle id, bool present)
{
    CAMERA_CONNECTION_STATUS_CALLBACK cb = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        Handle* h = handleOf(id);
        if (!h)
            return;
        cb = h->callback;
        context = h->context;
    }
    // The callback runs after the lock is released because it may itself call Camera functions,
    // which take the same mutex. That is why callback and context are copied out first.
    sdk().wake.notify_all();
    if (cb)
        cb(id, present ? CAMERA_CONNECTION_BACK : CAMERA_CONNECTION_LOST, 0, context);
}

}  // namespace

// count is the list's capacity on entry and the number of records written on return. With three
// devices present and *count = 2, two records are written and *count stays 2; with *count = 0 the
// answer is CAMERA_STATUS_NO_DEVICE_FOUND.
CameraSdkStatus CameraEnumerateDevice(tSdkCameraDevInfo* list, int* count)
{
    sdk().vendor.record(Call("CameraEnumerateDevice", count ? *count : -1));
    CameraSdkStatus code;
    if (sdk().vendor.takeFailure("CameraEnumerateDevice", &code))
        return code;
    if (!list || !count)
        return CAMERA_STATUS_FAILED;
    const auto devices = sdk().vendor.devices();
    std::lock_guard<std::mutex> lock(sdk().mutex);
    int n = 0;
    for (const auto& d : devices)
        if (d->present() && n < *count)
            list[n++] = stateOf(d).record;
    *count = n;
    return n ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_NO_DEVICE_FOUND;
}

// Only the serial in info selects the device. mode and team are recorded and otherwise have no
// effect.
CameraSdkStatus CameraInit(tSdkCameraDevInfo* info, int mode, int team, CameraHandle* handle)
{
    sdk().vendor.record(Call("CameraInit", mode, team));
    CameraSdkStatus code;
    if (sdk().vendor.takeFailure("CameraInit", &code))
        return code;
    if (!info || !handle)
        return CAMERA_STATUS_FAILED;
    // strnlen bounds the read to the array, since a record filled in by the caller may lack its
    // terminating zero.
    const std::string serial(info->acSn, strnlen(info->acSn, sizeof info->acSn));
    const auto dev = sdk().vendor.find(serial);
    std::shared_ptr<Handle> h;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (!dev || !dev->present())
            return CAMERA_STATUS_NO_DEVICE_FOUND;
        DeviceState& s = stateOf(dev);
        if (s.openBy)
            return CAMERA_STATUS_DEVICE_IS_OPENED;
        h = std::make_shared<Handle>();
        h->state = &s;
        // Check and claim happen under one lock, so of two threads opening the same device only
        // one gets it and the other sees CAMERA_STATUS_DEVICE_IS_OPENED.
        s.openBy = h.get();
        *handle = sdk().handles.add(h);
    }
    const CameraHandle id = h->id;
    // Started after the lock is released, because onPresence takes the same mutex, and after the
    // handle is in the table, because onPresence looks it up by id. The lambda captures only the
    // id, so the watch inside the handle does not hold a reference to its own owner.
    h->watch.start(dev, [id](bool present) { onPresence(id, present); });
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraUnInit(CameraHandle id)
{
    sdk().vendor.record("CameraUnInit");
    // The mutex is passed on rather than locked here, so do not wrap this call in a lock. There is
    // no takeFailure step: an injected failure cannot keep a handle open.
    return sdk().handles.close(id, sdk().mutex, sdk().wake) ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_INVALID_HANDLE;
}

CameraSdkStatus CameraGetCapability(CameraHandle id, tSdkCameraCapbility* cap)
{
    return on(id, "CameraGetCapability", "CameraGetCapability", [cap](DeviceState& s) {
        if (cap)
            *cap = s.capability;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraGetImageResolution(CameraHandle id, tSdkImageResolution* r)
{
    return on(id, "CameraGetImageResolution", "CameraGetImageResolution", [r](DeviceState& s) {
        if (r)
            *r = s.resolution;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraSetImageResolution(CameraHandle id, tSdkImageResolution* r)
{
    // A null r is recorded as -1, 0, 0 and then rejected below.
    return on(id, Call("CameraSetImageResolution", r ? r->iIndex : -1, r ? r->iWidth : 0, r ? r->iHeight : 0),
              "CameraSetImageResolution", [r](DeviceState& s) {
                  // On failure the earlier resolution stays. Only width and height are checked;
                  // the other members are stored as the caller gave them.
                  if (!r || r->iWidth <= 0 || r->iHeight <= 0 || r->iWidth > s.capability.iMaxWidth ||
                      r->iHeight > s.capability.iMaxHeight)
                      return CAMERA_STATUS_FAILED;
                  s.resolution = *r;
                  return CAMERA_STATUS_SUCCESS;
              });
}

CameraSdkStatus CameraSetIspOutFormat(CameraHandle id, unsigned format)
{
    return on(id, Call("CameraSetIspOutFormat", format), "CameraSetIspOutFormat", [format](DeviceState& s) {
        // CameraImageProcess writes just these two layouts and treats anything but RGB8 as one
        // byte per pixel, so other formats are refused here.
        if (format != CAMERA_MEDIA_TYPE_MONO8 && format != CAMERA_MEDIA_TYPE_RGB8)
            return CAMERA_STATUS_FAILED;
        s.current.ispOut = format;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraSetMonochrome(CameraHandle id, int on_)
{
    return setValue(id, "CameraSetMonochrome", &mindsim::Values::monochrome, on_);
}
CameraSdkStatus CameraSetMediaType(CameraHandle id, int t) { return setValue(id, "CameraSetMediaType", &mindsim::Values::mediaType, t); }

CameraSdkStatus CameraSetConnectionStatusCallback(CameraHandle id, CAMERA_CONNECTION_STATUS_CALLBACK cb, void* context)
{
    sdk().vendor.record("CameraSetConnectionStatusCallback");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(id);
    if (!h)
        return CAMERA_STATUS_INVALID_HANDLE;
    h->callback = cb;
    h->context = context;
    h->state->lastCallback = cb;
    h->state->lastContext = context;
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraCommonCall(CameraHandle id, const char* call, char* result, unsigned size)
{
    // Emptied before anything can fail, so the caller reads an empty string even when the handle
    // is invalid. The call text is only recorded, not interpreted.
    if (result && size)
        result[0] = 0;
    return on(id, Call("CameraCommonCall", call ? call : ""), "CameraCommonCall",
              [](DeviceState&) { return CAMERA_STATUS_SUCCESS; });
}

CameraSdkStatus CameraPlay(CameraHandle id)
{
    sdk().vendor.record("CameraPlay");
    CameraSdkStatus code;
    if (sdk().vendor.takeFailure("CameraPlay", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        Handle* h = handleOf(id);
        if (!h)
            return CAMERA_STATUS_INVALID_HANDLE;
        h->playing = true;
        // The first frame is due at once. Calling CameraPlay on a playing handle restarts the
        // schedule in the same way.
        h->nextDue = Clock::now();
    }
    sdk().wake.notify_all();
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraStop(CameraHandle id)
{
    sdk().vendor.record("CameraStop");
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        Handle* h = handleOf(id);
        if (!h)
            return CAMERA_STATUS_INVALID_HANDLE;
        h->playing = false;
    }
    // Lets a CameraGetImageBuffer that is waiting on another thread end now, with a timeout
    // status, instead of sitting out its full time.
    sdk().wake.notify_all();
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraSetAeState(CameraHandle id, int state)
{
    return on(id, Call("CameraSetAeState", state), "CameraSetAeState", [state](DeviceState& s) {
        // ending an automatic exposure leaves the values it settled at
        if (s.current.aeState && !state) {
            s.current.exposureUs = s.autoExposureUs;
            s.current.analogGain = s.autoGain;
        }
        s.current.aeState = state;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraSetAeTarget(CameraHandle id, int t) { return setValue(id, "CameraSetAeTarget", &mindsim::Values::aeTarget, t); }

CameraSdkStatus CameraSetAeExposureRange(CameraHandle id, double lo, double hi)
{
    // The range is recorded but not stored, so it does not limit the automatic exposure.
    return on(id, Call("CameraSetAeExposureRange", lo, hi), "CameraSetAeExposureRange",
              [](DeviceState&) { return CAMERA_STATUS_SUCCESS; });
}

CameraSdkStatus CameraSetAntiFlick(CameraHandle id, int on_)
{
    return on(id, Call("CameraSetAntiFlick", on_), "CameraSetAntiFlick", [](DeviceState&) { return CAMERA_STATUS_SUCCESS; });
}

CameraSdkStatus CameraSetExposureTime(CameraHandle id, double us)
{
    return setValue(id, "CameraSetExposureTime", &mindsim::Values::exposureUs, us);
}
CameraSdkStatus CameraGetExposureTime(CameraHandle id, double* us)
{
    return getValue(id, "CameraGetExposureTime", &mindsim::Values::exposureUs, us);
}

CameraSdkStatus CameraGetAeAnalogGainRange(CameraHandle id, int* lo, int* hi)
{
    return on(id, "CameraGetAeAnalogGainRange", "CameraGetAeAnalogGainRange", [=](DeviceState& s) {
        if (lo)
            *lo = s.gainRange.iMin;
        if (hi)
            *hi = s.gainRange.iMax;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraSetAnalogGain(CameraHandle id, int v) { return setValue(id, "CameraSetAnalogGain", &mindsim::Values::analogGain, v); }
CameraSdkStatus CameraGetAnalogGain(CameraHandle id, int* v) { return getValue(id, "CameraGetAnalogGain", &mindsim::Values::analogGain, v); }
CameraSdkStatus CameraSetSharpness(CameraHandle id, int v) { return setValue(id, "CameraSetSharpness", &mindsim::Values::sharpness, v); }
CameraSdkStatus CameraGetSharpness(CameraHandle id, int* v) { return getValue(id, "CameraGetSharpness", &mindsim::Values::sharpness, v); }
CameraSdkStatus CameraSetContrast(CameraHandle id, int v) { return setValue(id, "CameraSetContrast", &mindsim::Values::contrast, v); }
CameraSdkStatus CameraGetContrast(CameraHandle id, int* v) { return getValue(id, "CameraGetContrast", &mindsim::Values::contrast, v); }
CameraSdkStatus CameraSetGamma(CameraHandle id, int v) { return setValue(id, "CameraSetGamma", &mindsim::Values::gamma, v); }
CameraSdkStatus CameraGetGamma(CameraHandle id, int* v) { return getValue(id, "CameraGetGamma", &mindsim::Values::gamma, v); }
CameraSdkStatus CameraSetWbMode(CameraHandle id, int v) { return setValue(id, "CameraSetWbMode", &mindsim::Values::wbMode, v); }
CameraSdkStatus CameraSetFrameSpeed(CameraHandle id, int v) { return setValue(id, "CameraSetFrameSpeed", &mindsim::Values::frameSpeed, v); }
CameraSdkStatus CameraSetTriggerMode(CameraHandle id, int v) { return setValue(id, "CameraSetTriggerMode", &mindsim::Values::triggerMode, v); }

CameraSdkStatus CameraSetOnceWB(CameraHandle id)
{
    return on(id, "CameraSetOnceWB", "CameraSetOnceWB", [](DeviceState&) { return CAMERA_STATUS_SUCCESS; });
}

CameraSdkStatus CameraLoadParameter(CameraHandle id, int team)
{
    return on(id, Call("CameraLoadParameter", team), "CameraLoadParameter", [team](DeviceState& s) {
        // Only the default team can be loaded; other teams fail and change nothing.
        if (team != PARAMETER_TEAM_DEFAULT)
            return CAMERA_STATUS_FAILED;
        // Replaces the whole set at once, including trigger mode, mirror flags and output format,
        // so a caller has to set its own choices after this call, not before.
        s.current = s.factory;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraSetMirror(CameraHandle id, int dir, int on_)
{
    return on(id, Call("CameraSetMirror", dir, on_), "CameraSetMirror", [=](DeviceState& s) {
        // dir is an index into the two mirror flags, so it must be checked before the write.
        if (dir < 0 || dir > 1)
            return CAMERA_STATUS_FAILED;
        s.current.mirror[dir] = on_;
        return CAMERA_STATUS_SUCCESS;
    });
}

CameraSdkStatus CameraGetImageBuffer(CameraHandle id, tSdkFrameHead* head, unsigned char** buffer, unsigned timeoutMs)
{
    sdk().vendor.record("CameraGetImageBuffer");
    CameraSdkStatus code;
    if (sdk().vendor.takeFailure("CameraGetImageBuffer", &code))
        return code;
    if (!head || !buffer)
        return CAMERA_STATUS_FAILED;
    std::unique_lock<std::mutex> lock(sdk().mutex);
    // A shared reference, not handleOf: the wait below releases the mutex, and CameraUnInit may
    // remove the handle from the table meanwhile.
    const std::shared_ptr<Handle> h = sdk().handles.shared(id);
    if (!h)
        return CAMERA_STATUS_INVALID_HANDLE;
    DeviceState& s = *h->state;
    if (!h->playing)
        return CAMERA_STATUS_NOT_PLAYING;
    // Tested with the mutex held, so it sees the flags as CameraStop or a close left them.
    auto stopped = [&] { return h->closed || !h->playing; };
    // a lost device sends nothing; a triggered one waits for its input
    const bool silent = !s.dev->present() || s.current.triggerMode != CAMERA_TRIGGER_CONTINUOUS;
    // The far end of the clock stands for "no frame will come": the call then ends by its timeout
    // or by a stop.
    const auto due = silent ? Clock::time_point::max() : h->nextDue;
    if (!camsim::WaitFrameDue(lock, sdk().wake, due, int(timeoutMs), stopped))
        return h->closed ? CAMERA_STATUS_INVALID_HANDLE : CAMERA_STATUS_TIME_OUT;
    // Keeps a steady rate without building up a backlog. With 66 ms and a frame due at 0: taken at
    // 10, the next is due at 66; taken at 200, it is due at 200, so one late frame follows at once
    // and the missed ones are skipped.
    h->nextDue = std::max(h->nextDue + std::chrono::milliseconds(sdk().frameMs), Clock::now());

    // A test override replaces each side separately; 0 means the resolution in force.
    const int w = s.frameWidth ? s.frameWidth : s.resolution.iWidth;
    const int hgt = s.frameHeight ? s.frameHeight : s.resolution.iHeight;
    // the generated pictures are those of 10 ms at gain 16 (1 x); a running
    // automatic exposure shows where it settles
    const bool ae = s.current.aeState != 0;
    // Both are factors relative to the generated picture: 5000 us gives 0.5 and gain 32 gives 2.0.
    const double exposure = (ae ? s.autoExposureUs : s.current.exposureUs) / 10000.0;
    const double gain = (ae ? s.autoGain : s.current.analogGain) / 16.0;
    const unsigned n = s.frameNo++;
    // The last argument changes with the frame number and depends on the serial, so consecutive
    // frames do not get the same one. All of this runs with the mutex held, so other calls wait
    // while a picture is made.
    const cv::Mat picture = camsim::Exposed(s.dev->picture(int(n), w, hgt), exposure, gain,
                                            std::hash<std::string>()(s.dev->setup().serial) + n);
    // A color sensor sends a mosaic only in media type 0; in any other media type it sends grey,
    // as a grey sensor always does.
    const bool bayer = !s.capability.bMonoSensor && s.current.mediaType == 0;
    h->raw = bayer ? camsim::ToBayerRG8(picture) : camsim::ToMono8(picture);
    h->rawHeld = true;
    *head = tSdkFrameHead{bayer ? CAMERA_MEDIA_TYPE_BAYRG8 : CAMERA_MEDIA_TYPE_MONO8, unsigned(h->raw.size()), w, hgt};
    *buffer = h->raw.data();
    return CAMERA_STATUS_SUCCESS;
}

// Converts a raw frame to the format set by CameraSetIspOutFormat. out must have room for width x
// height bytes for MONO8 and three times that for RGB8; no size is passed, so nothing here can
// check it.
CameraSdkStatus CameraImageProcess(CameraHandle id, unsigned char* in, unsigned char* out, tSdkFrameHead* head)
{
    unsigned ispOut;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        Handle* h = handleOf(id);
        if (!h)
            return CAMERA_STATUS_INVALID_HANDLE;
        // The format is the only shared value needed, so the conversion runs without the lock and
        // does not hold up other calls.
        ispOut = h->state->current.ispOut;
    }
    if (!in || !out || !head || head->iWidth <= 0 || head->iHeight <= 0)
        return CAMERA_STATUS_FAILED;
    const int w = head->iWidth, hgt = head->iHeight;
    const size_t n = size_t(w) * hgt;
    std::vector<unsigned char> rgb;
    // From here on an empty rgb means the input is grey with one byte per pixel. Any media type
    // other than BAYRG8 is taken that way.
    if (head->uiMediaType == CAMERA_MEDIA_TYPE_BAYRG8) {
        rgb.resize(n * 3);
        camsim::BayerRG8ToRgb24(in, w, hgt, rgb.data());
    }
    if (ispOut == CAMERA_MEDIA_TYPE_RGB8) {
        if (rgb.empty())
            for (size_t i = 0; i < n; ++i)
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        else
            std::memcpy(out, rgb.data(), rgb.size());
    } else if (rgb.empty()) {
        // Grey in and grey out need no conversion.
        std::memcpy(out, in, n);
    } else {
        // The weights add up to 1000, so white stays 255 and the result always fits a byte. For
        // (200, 100, 50): 59800 + 58700 + 5700 = 124200, which gives 124; the division rounds
        // down.
        for (size_t i = 0; i < n; ++i)
            out[i] = (unsigned char)((rgb[3 * i] * 299 + rgb[3 * i + 1] * 587 + rgb[3 * i + 2] * 114) / 1000);
    }
    return CAMERA_STATUS_SUCCESS;
}

// The buffer pointer is ignored and nothing is freed, because the bytes belong to the handle.
// Unlike the other calls on a handle, this one is not recorded.
CameraSdkStatus CameraReleaseImageBuffer(CameraHandle id, unsigned char*)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    Handle* h = handleOf(id);
    if (!h)
        return CAMERA_STATUS_INVALID_HANDLE;
    h->rawHeld = false;
    return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// test controls

namespace mindsim {

camsim::SimVendor& Sim() { return sdk().vendor; }

void Reset()
{
    // Called without the lock, since closeAll is given the mutex itself. Handles go before the
    // vendor is reset because their watches and states refer to its devices.
    sdk().handles.closeAll(sdk().mutex, sdk().wake);
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().frameMs = kDefaultFrameMs;
    }
    sdk().vendor.reset();
}

// Changes what the device reports, not its current values, which may then lie outside the new
// range. An unknown serial or name is ignored.
void SetRange(const std::string& serial, const std::string& name, int min, int max)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    if (!s)
        return;
    if (name == "Sharpness")
        s->capability.sSharpnessRange = {min, max};
    else if (name == "Contrast")
        s->capability.sContrastRange = {min, max};
    else if (name == "Gamma")
        s->capability.sGammaRange = {min, max};
    else if (name == "AnalogGain")
        s->gainRange = {min, max};
}

// Returns a copy taken under the lock. An unknown serial gives default values, which look the same
// as those of an untouched member, so check the serial first.
Values Current(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    return s ? s->current : Values();
}

// Takes effect at the next CameraLoadParameter. v replaces the whole set, including the output
// format that was derived from the sensor, so fill in ispOut as well.
void SetFactory(const std::string& serial, const Values& v)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial))
        s->factory = v;
}

// Visible at once in the frames of a running automatic exposure, and in the current values once
// that exposure is ended.
void SetAutoExposure(const std::string& serial, double exposureUs, int analogGain)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial)) {
        s->autoExposureUs = exposureUs;
        s->autoGain = analogGain;
    }
}

// The size is not held to the sensor's maximum or to the set resolution, so frames can differ from
// what the device reports. Passing 0 for a side ends its override.
void SetFrameSize(const std::string& serial, int width, int height)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial)) {
        s->frameWidth = width;
        s->frameHeight = height;
    }
}

void SetFrameInterval(int ms)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // A negative interval counts as 0, which makes each next frame due immediately. The frame
    // already scheduled keeps its time.
    sdk().frameMs = std::max(0, ms);
}

int OpenHandles()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return int(sdk().handles.size());
}

// Calls the callback last registered for the device, with handle 0 and msg passed through
// unchanged. It does nothing when the serial is unknown or no callback is set.
void FireLastConnection(const std::string& serial, unsigned msg)
{
    CAMERA_CONNECTION_STATUS_CALLBACK cb = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = stateBySerial(serial);
        if (!s)
            return;
        cb = s->lastCallback;
        context = s->lastContext;
    }
    // Outside the lock for the same reason as in onPresence: the callback may call Camera
    // functions.
    if (cb)
        cb(0, msg, 0, context);
}

}  // namespace mindsim
