// The network SDK stand-in: thermal cameras of the simulation answer logins at
// their address (port 8000, user "admin", their password), hold the thermometry
// records the driver writes, report a temperature per rule, and stream their
// pictures to the live-view callback from a thread of the SDK while they are
// there; a camera that goes away falls silent and speaks again when it is back,
// as the SDK's reconnection would make it. NET_DVR_Cleanup ends every session
// and stream.

#include "platform/hiknet/HikNetSdk.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/camsim/PixelFormats.h"
#include "platform/camsim/StandInTables.h"
#include "platform/hiknet/HikNetSim.h"
#include "platform/hiknet/StreamFormat.h"

namespace {

using camsim::Call;
using camsim::SimDevice;
// The pause between two pictures of a stream, about 15 a second. runStream waits at most roughly
// this long, and a notification can end the wait sooner.
constexpr int kFrameMs = 66;
constexpr unsigned short kLoginPort = 8000;

// Resolution codes of the common sizes.
unsigned char codeOf(int w, int h)
{
    struct Code
    {
        int w, h;
        unsigned char code;
    };
    // Width and height must both match: 640 x 480 gives 16, while 640 x 500 falls through to 0,
    // which initState takes as "no code known".
    static const Code codes[] = {{352, 288, 1},  {704, 576, 3},  {384, 288, 12}, {640, 480, 16},
                                 {1600, 1200, 17}, {800, 600, 18}, {1280, 720, 19}, {640, 512, 76}};
    for (const Code& c : codes)
        if (c.w == w && c.h == h)
            return c.code;
    return 0;
}

// What the simulation remembers of one camera, read and written under the lock of Sdk. Sessions
// and streams keep plain pointers to it, so it must stay at its address as long as either refers
// to it.
struct DeviceState
{
    std::shared_ptr<SimDevice> dev;
    std::string address;
    std::string password;   // empty: any non-empty password
    // Channel numbers start at 1, so the valid ones are 1 to this value.
    int channels = 1;
    unsigned char resolutionCode = 0;
    unsigned resolutionWide = 0;
    // Rule n is kept in struRule[n - 1]; its byEnabled decides whether a temperature can be read
    // for it.
    NET_DVR_THERMOMETRY_PRESETINFO preset{};
    NET_DVR_THERMOMETRY_BASICPARAM basic{};
    NET_DVR_IMAGE_PARAM image{};
    NET_DVR_THERMAL_MODE mode{};
    NET_DVR_THERMOMETRY_MODE thermometryMode{};
    // Temperatures set by a test, by rule number. A rule without an entry gets values computed in
    // temperatureOf.
    std::map<int, NET_DVR_RULE_TEMPERATURE> temperatures;
    // Counts per device, not per stream: two streams of one camera share the sequence, and each
    // picture goes to just one of them.
    unsigned frameNo = 0;
    // Stays set after its stream has stopped, so that FireLastStreamCallback can still call it.
    REALDATACALLBACK lastCallback = nullptr;
    void* lastUser = nullptr;
};

// One live view and the thread that feeds it. The thread holds only a plain pointer, so whoever
// takes the stream out of the map needs a shared pointer of their own until the thread has been
// joined.
struct Stream
{
    int id = -1;
    DeviceState* dev = nullptr;
    REALDATACALLBACK callback = nullptr;
    void* user = nullptr;
    bool headerSent = false;
    // Set and read under the lock of Sdk; once it is set, sendPicture starts no further delivery.
    bool stop = false;
    std::thread thread;
    std::mutex sendMutex;   // one packet at a time per stream
};

// Fills a new state from the device's setup. Keys in `extra` replace the defaults, so a test names
// only what it wants different.
void initState(DeviceState& s)
{
    const camsim::DeviceSetup& setup = s.dev->setup();
    const QJsonObject& x = setup.extra;
    s.address = x.value("address").toString("192.168.1.64").toStdString();
    s.password = x.value("password").toString().toStdString();
    s.channels = x.value("channels").toInt(1);
    const unsigned char code = codeOf(setup.width, setup.height);
    // A code given in the setup wins, then the one matching the picture size, then 255. A 1024 x
    // 768 device without its own code therefore reports 255.
    s.resolutionCode = (unsigned char)x.value("resolution_code").toInt(code ? code : 255);
    s.resolutionWide = unsigned(x.value("resolution_code_wide").toInt(0));
    s.preset.dwSize = sizeof s.preset;
    s.preset.wPresetNo = 1;
    s.basic.dwSize = sizeof s.basic;
    s.image.dwSize = sizeof s.image;
    s.image.byContrast = 50;
    s.image.bySharpness = 50;
    s.mode.dwSize = sizeof s.mode;
    s.mode.wMode = 1;
}

// The state behind all calls. The mutex guards everything here but the vendor, which is also
// called without it. The mutex is not recursive, so code that holds it must not call a function
// that locks it again.
struct Sdk
{
    std::mutex mutex;
    std::condition_variable wake;
    camsim::SimVendor vendor{"hiknet"};
    camsim::DeviceStates<DeviceState> states{initState};
    bool initialised = false;
    // One value for the whole process, not one per thread.
    unsigned lastError = NET_DVR_NOERROR;
    // Tells a list that was set, even an empty one, from one not yet asked of the machine.
    bool localSet = false;
    std::vector<std::string> localAddresses;
    std::map<int, DeviceState*> sessions;
    // Not put back by NET_DVR_Cleanup or Reset, so an old session number does not come to mean a
    // new session. The first one is 0, which makes 0 a valid session.
    int nextUser = 0;
    std::map<int, std::shared_ptr<Stream>> streams;
    int nextStream = 0;
    bool autoDelivery = true;
};

// Created at first use and not destroyed, so stream threads that still run while the process exits
// find the mutex and the maps intact.
Sdk& sdk()
{
    static Sdk* s = new Sdk;
    return *s;
}

// Callers of this and of stateBySerial hold the lock.
DeviceState& stateOf(const std::shared_ptr<SimDevice>& dev) { return sdk().states.of(dev); }
DeviceState* stateBySerial(const std::string& serial) { return sdk().states.bySerial(sdk().vendor, serial); }

// Caller holds the lock.
bool fail(unsigned error)
{
    sdk().lastError = error;
    return false;
}
// The same for calls that return a number, where -1 means failure because 0 is a valid session or
// stream.
int failHandle(unsigned error)
{
    sdk().lastError = error;
    return -1;
}

// Tells whether a test wants this function to fail now, and stores the chosen code as the last
// error. It takes the lock itself, so it must be called before the caller locks.
bool injected(const char* function)
{
    int code;
    if (!sdk().vendor.takeFailure(function, &code))
        return false;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().lastError = unsigned(code);
    return true;
}

// The device of a session that can answer now; caller holds the lock.
DeviceState* sessionDevice(int user)
{
    // The order decides which error is reported: not initialised, then unknown session, then
    // camera away. A session outlives the absence of its camera and works again once the camera is
    // present.
    if (!sdk().initialised) {
        fail(NET_DVR_NOINIT);
        return nullptr;
    }
    const auto it = sdk().sessions.find(user);
    if (it == sdk().sessions.end()) {
        fail(NET_DVR_USERNOTEXIST);
        return nullptr;
    }
    if (!it->second->dev->present()) {
        fail(NET_DVR_NETWORK_FAIL_CONNECT);
        return nullptr;
    }
    return it->second;
}

// The IPv4 addresses of the machine's interfaces, at most 16 because that is all the caller's
// table holds. The list is empty if the system call fails.
std::vector<std::string> machineAddresses()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    // An interface may have no address at all, so the pointer is checked before its family is
    // read.
    for (ifaddrs* a = list; a && out.size() < 16; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            out.push_back(text);
        }
    freeifaddrs(list);
    return out;
}

NET_DVR_RULE_TEMPERATURE temperatureOf(DeviceState& s, int rule)
{
    const auto it = s.temperatures.find(rule);
    if (it != s.temperatures.end())
        return it->second;
    NET_DVR_RULE_TEMPERATURE t{};
    // Each rule gets its own values, so mixed-up rules show: rule 3 has average 26.5, maximum 29.5
    // and minimum 23.5.
    t.fAverageTemperature = 25.0f + rule * 0.5f;
    t.fMaxTemperature = t.fAverageTemperature + 3.0f;
    t.fMinTemperature = t.fAverageTemperature - 3.0f;
    return t;
}

// One picture (and the header before the first) to the stream's callback.
bool sendPicture(Stream& st)
{
    // Held until the callbacks return, so the stream's thread and a test calling SendPicture
    // cannot mix their packets or overtake the header. It is taken before the lock of Sdk; the
    // opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> send(st.sendMutex);
    std::vector<unsigned char> header, packet;
    REALDATACALLBACK cb;
    void* user;
    {
        // Everything the callback needs is gathered under the lock, which is released before the
        // call. The callback may then use SDK functions that take the lock.
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (st.stop || !sdk().initialised || !st.dev->dev->present())
            return false;
        const camsim::DeviceSetup& setup = st.dev->dev->setup();
        if (!st.headerSent)
            header = hiknetsim::StreamPacket("HKSIMHDR", setup.width, setup.height);
        st.headerSent = true;
        const cv::Mat picture = st.dev->dev->picture(int(st.dev->frameNo++));
        packet = hiknetsim::StreamPacket("HKSIMPIC", setup.width, setup.height, camsim::ToYV12(picture));
        cb = st.callback;
        user = st.user;
    }
    // A stream may be opened without a callback. It then runs and uses up frame numbers but
    // delivers nothing.
    if (!cb)
        return false;
    if (!header.empty())
        cb(st.id, NET_DVR_SYSHEAD, header.data(), unsigned(header.size()), user);
    // The packet belongs to this call and is gone afterwards, so the callback has to copy what it
    // wants to keep.
    cb(st.id, NET_DVR_STREAMDATA, packet.data(), unsigned(packet.size()), user);
    return true;
}

// The body of a stream's thread. It holds the lock except while waiting and sending, so the stop
// flag is read under the lock each time.
void runStream(Stream* st)
{
    std::unique_lock<std::mutex> lock(sdk().mutex);
    while (!st->stop) {
        sdk().wake.wait_for(lock, std::chrono::milliseconds(kFrameMs));
        // The stop may have come during the wait; without this second look one more delivery would
        // be tried.
        if (st->stop)
            break;
        // Copied while locked, since a test may switch delivery at any time.
        const bool send = sdk().autoDelivery;
        lock.unlock();
        if (send)
            sendPicture(*st);
        lock.lock();
    }
}

// Caller holds the lock; it is released while the thread ends.
void stopStream(const std::shared_ptr<Stream>& st, std::unique_lock<std::mutex>& lock)
{
    st->stop = true;
    sdk().wake.notify_all();
    // The thread needs the lock to see the stop flag and leave its loop; joining it with the lock
    // held would wait forever. Other calls can change the maps meanwhile, so callers must not rely
    // on iterators from before.
    lock.unlock();
    if (st->thread.joinable() && st->thread.get_id() != std::this_thread::get_id())
        st->thread.join();
    lock.lock();
}

// A call on a session: recorded, failed when a failure is injected, else
// `apply` on the session's device under the lock.
template <typename Apply>
bool onSession(int user, const std::string& line, const char* function, Apply apply)
{
    // Recorded before anything can fail, so the call record also shows refused calls. An injected
    // failure comes before the session check and so works with an invalid session too.
    sdk().vendor.record(line);
    if (injected(function))
        return false;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = sessionDevice(user);
    // `apply` runs with the lock held: it may use fail(), but nothing that locks. Without a usable
    // device it is not run, and sessionDevice has already set the error.
    return s && apply(*s);
}

template <typename Record>
bool readRecord(void* out, unsigned size, const Record& r)
{
    // A larger buffer is accepted and its tail left untouched; a smaller one is refused rather
    // than filled in part.
    if (!out || size < sizeof(Record))
        return fail(NET_DVR_PARAMETER_ERROR);
    std::memcpy(out, &r, sizeof(Record));
    return true;
}

template <typename Record>
bool writeRecord(Record& r, const void* in, unsigned size)
{
    // A shorter input is accepted and overwrites only the first bytes, so the rest of the record
    // keeps its earlier values. A longer one would run past the record and is refused.
    if (!in || size == 0 || size > sizeof(Record))
        return fail(NET_DVR_PARAMETER_ERROR);
    std::memcpy(&r, in, size);
    return true;
}

}  // namespace

// Calls are not counted: one NET_DVR_Cleanup undoes however many of these came before.
bool NET_DVR_Init()
{
    sdk().vendor.record("NET_DVR_Init");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().initialised = true;
    return true;
}

bool NET_DVR_Cleanup()
{
    sdk().vendor.record("NET_DVR_Cleanup");
    std::unique_lock<std::mutex> lock(sdk().mutex);
    // Cleared before the streams are stopped, so that sendPicture refuses new pictures from here
    // on.
    sdk().initialised = false;
    sdk().sessions.clear();
    // The copy keeps the streams alive until their threads are joined, and keeps the loop valid:
    // stopStream gives up the lock, and the shared map could change in that time.
    auto streams = sdk().streams;
    sdk().streams.clear();
    for (auto& s : streams)
        stopStream(s.second, lock);
    return true;
}

// A successful call does not reset the value, so it tells something only right after a call that
// failed.
unsigned NET_DVR_GetLastError()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sdk().lastError;
}

// This and the next three setters only leave their arguments in the call record; the simulation
// behaves the same whatever they are given.
bool NET_DVR_SetLogToFile(int level, const char* dir, bool autoDel)
{
    sdk().vendor.record(Call("NET_DVR_SetLogToFile", level, dir ? dir : "", autoDel));
    return true;
}

bool NET_DVR_SetLogPrint(bool on)
{
    sdk().vendor.record(Call("NET_DVR_SetLogPrint", on));
    return true;
}

bool NET_DVR_SetConnectTime(unsigned waitMs, unsigned tries)
{
    sdk().vendor.record(Call("NET_DVR_SetConnectTime", waitMs, tries));
    return true;
}

bool NET_DVR_SetReconnect(unsigned interval, bool enable)
{
    sdk().vendor.record(Call("NET_DVR_SetReconnect", interval, enable));
    return true;
}

bool NET_DVR_GetLocalIP(char strIP[16][16], unsigned* pValidNum, bool* pEnableBind)
{
    sdk().vendor.record("NET_DVR_GetLocalIP");
    if (injected("NET_DVR_GetLocalIP"))
        return false;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (!sdk().initialised)
        return fail(NET_DVR_NOINIT);
    if (!strIP || !pValidNum)
        return fail(NET_DVR_PARAMETER_ERROR);
    // The machine is asked once and the answer kept until Reset, so repeated calls give the same
    // list in the same order.
    if (!sdk().localSet) {
        sdk().localAddresses = machineAddresses();
        sdk().localSet = true;
    }
    const auto& list = sdk().localAddresses;
    unsigned n = 0;
    for (; n < list.size() && n < 16; ++n) {
        std::memset(strIP[n], 0, 16);
        std::memcpy(strIP[n], list[n].data(), std::min<size_t>(list[n].size(), 15));
    }
    *pValidNum = n;
    if (pEnableBind)
        *pEnableBind = false;
    return true;
}

bool NET_DVR_SetValidIP(unsigned index, bool bind)
{
    sdk().vendor.record(Call("NET_DVR_SetValidIP", index, bind));
    return true;
}

int NET_DVR_Login_V40(NET_DVR_USER_LOGIN_INFO* login, NET_DVR_DEVICEINFO_V40* device)
{
    // Checked before the call is recorded, because the record is made from the login's fields.
    if (!login) {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        return failHandle(NET_DVR_PARAMETER_ERROR);
    }
    // The fields are fixed arrays that may be filled to the last byte, so the length is bounded by
    // the array instead of relying on a terminator.
    const std::string address(login->sDeviceAddress, strnlen(login->sDeviceAddress, sizeof login->sDeviceAddress));
    const std::string user(login->sUserName, strnlen(login->sUserName, sizeof login->sUserName));
    const std::string password(login->sPassword, strnlen(login->sPassword, sizeof login->sPassword));
    // The password is left out of the call record.
    sdk().vendor.record(Call("NET_DVR_Login_V40", address, login->wPort, user));
    if (injected("NET_DVR_Login_V40"))
        return -1;
    const auto devices = sdk().vendor.devices();
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (!sdk().initialised)
        return failHandle(NET_DVR_NOINIT);
    DeviceState* s = nullptr;
    // Only devices that are present can be found. If several share the address, the last one in
    // the list answers.
    for (const auto& d : devices)
        if (d->present() && stateOf(d).address == address)
            s = &stateOf(d);
    // A wrong port looks the same to the caller as an address where no camera answers.
    if (!s || login->wPort != kLoginPort)
        return failHandle(NET_DVR_NETWORK_FAIL_CONNECT);
    // An empty password is refused even when the device has none set; in that case any other text
    // is accepted.
    if (user != "admin" || password.empty() || (!s->password.empty() && password != s->password))
        return failHandle(NET_DVR_PASSWORD_ERROR);
    // Each login gets its own number, so one camera can have several sessions at once.
    const int id = sdk().nextUser++;
    sdk().sessions[id] = s;
    if (device) {
        std::memset(device, 0, sizeof *device);
        const std::string& serial = s->dev->setup().serial;
        // At most 48 bytes are copied; what a shorter serial leaves free stays zero from the
        // clearing above.
        std::memcpy(device->sSerialNumber, serial.data(), std::min<size_t>(serial.size(), 48));
        device->byChanNum = (unsigned char)s->channels;
    }
    return id;
}

// Ends only the session. Streams opened through it hold the device themselves and run on until
// NET_DVR_StopRealPlay or NET_DVR_Cleanup.
bool NET_DVR_Logout(int user)
{
    sdk().vendor.record("NET_DVR_Logout");
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sdk().sessions.erase(user) ? true : fail(NET_DVR_USERNOTEXIST);
}

bool NET_DVR_GetDVRConfig(int user, unsigned command, int channel, void* out, unsigned size, unsigned* returned)
{
    if (returned)
        *returned = 0;
    return onSession(user, Call("NET_DVR_GetDVRConfig", command, channel), "NET_DVR_GetDVRConfig", [&](DeviceState& s) {
        switch (command) {
        // Describes the whole device, so the channel is not looked at here.
        case NET_DVR_GET_DEVICECFG: {
            NET_DVR_DEVICECFG cfg{};
            cfg.dwSize = sizeof cfg;
            cfg.byChanNum = (unsigned char)s.channels;
            return readRecord(out, size, cfg);
        }
        case NET_DVR_GET_THERMAL_MODE:
            return channel < 1 || channel > s.channels ? fail(NET_DVR_CHANNEL_ERROR) : readRecord(out, size, s.mode);
        case NET_DVR_GET_IMAGE_PARAM:
            return channel < 1 || channel > s.channels ? fail(NET_DVR_CHANNEL_ERROR) : readRecord(out, size, s.image);
        case NET_DVR_GET_RULE_TEMPERATURE:
            // the channel argument carries the rule number; only a rule set up measures
            if (channel < 1 || channel > NET_DVR_MAX_THERMOMETRY_RULES || !s.preset.struRule[channel - 1].byEnabled)
                return fail(NET_DVR_PARAMETER_ERROR);
            // Built anew at each call, so a value set by SetRuleTemperature shows at the next
            // read.
            return readRecord(out, size, temperatureOf(s, channel));
        default:
            return fail(NET_DVR_PARAMETER_ERROR);
        }
    });
}

bool NET_DVR_SetDVRConfig(int user, unsigned command, int channel, void* in, unsigned size)
{
    return onSession(user, Call("NET_DVR_SetDVRConfig", command, channel, size), "NET_DVR_SetDVRConfig",
                     [&](DeviceState& s) {
                         // Comes before the command is looked at, so a bad channel hides an
                         // unknown command.
                         if (channel < 1 || channel > s.channels)
                             return fail(NET_DVR_CHANNEL_ERROR);
                         switch (command) {
                         case NET_DVR_SET_THERMAL_MODE:
                             return writeRecord(s.mode, in, size);
                         case NET_DVR_SET_IMAGE_PARAM:
                             return writeRecord(s.image, in, size);
                         default:
                             return fail(NET_DVR_PARAMETER_ERROR);
                         }
                     });
}

bool NET_DVR_GetDeviceConfig(int user, unsigned command, unsigned count, void* cond, unsigned condSize, void* status,
                             void* out, unsigned outSize)
{
    return onSession(user, Call("NET_DVR_GetDeviceConfig", command, count), "NET_DVR_GetDeviceConfig", [&](DeviceState& s) {
        // The size is checked first because the whole condition record is copied from the caller's
        // memory below.
        if (command != NET_DVR_GET_STREAM_FORMAT || count != 1 || !cond || condSize < sizeof(NET_DVR_STREAM_FORMAT_COND))
            return fail(NET_DVR_PARAMETER_ERROR);
        NET_DVR_STREAM_FORMAT_COND c;
        std::memcpy(&c, cond, sizeof c);
        if (c.dwChannel < 1 || int(c.dwChannel) > s.channels)
            return fail(NET_DVR_CHANNEL_ERROR);
        // Optional, but when given it must have room for at least 4 bytes; zero reports success
        // for the single entry asked for.
        if (status)
            std::memset(status, 0, 4);
        NET_DVR_STREAM_FORMAT f{};
        f.dwSize = sizeof f;
        // The reported code is independent of the streamed pictures, which take their size from
        // the device's setup.
        f.byResolution = s.resolutionCode;
        f.dwResolution = s.resolutionWide;
        return readRecord(out, outSize, f);
    });
}

bool NET_DVR_GetSTDConfig(int user, unsigned command, NET_DVR_STD_CONFIG* cfg)
{
    return onSession(user, Call("NET_DVR_GetSTDConfig", command), "NET_DVR_GetSTDConfig", [&](DeviceState& s) {
        if (!cfg)
            return fail(NET_DVR_PARAMETER_ERROR);
        // Only the output buffer and its size are used from the configuration; the records exist
        // once per device, not per channel.
        switch (command) {
        case NET_DVR_GET_THERMOMETRY_BASICPARAM:
            return readRecord(cfg->lpOutBuffer, cfg->dwOutSize, s.basic);
        case NET_DVR_GET_THERMOMETRY_PRESETINFO:
            return readRecord(cfg->lpOutBuffer, cfg->dwOutSize, s.preset);
        default:
            return fail(NET_DVR_PARAMETER_ERROR);
        }
    });
}

bool NET_DVR_SetSTDConfig(int user, unsigned command, NET_DVR_STD_CONFIG* cfg)
{
    return onSession(user, Call("NET_DVR_SetSTDConfig", command), "NET_DVR_SetSTDConfig", [&](DeviceState& s) {
        if (!cfg)
            return fail(NET_DVR_PARAMETER_ERROR);
        switch (command) {
        case NET_DVR_SET_THERMOMETRY_MODE:
            return writeRecord(s.thermometryMode, cfg->lpInBuffer, cfg->dwInSize);
        case NET_DVR_SET_THERMOMETRY_BASICPARAM:
            return writeRecord(s.basic, cfg->lpInBuffer, cfg->dwInSize);
        // Rules enabled here are the ones NET_DVR_GET_RULE_TEMPERATURE answers for; for the others
        // that read fails.
        case NET_DVR_SET_THERMOMETRY_PRESETINFO:
            return writeRecord(s.preset, cfg->lpInBuffer, cfg->dwInSize);
        default:
            return fail(NET_DVR_PARAMETER_ERROR);
        }
    });
}

int NET_DVR_RealPlay_V40(int user, NET_DVR_PREVIEWINFO* preview, REALDATACALLBACK cb, void* pUser)
{
    // A missing preview is recorded as channel -1 and refused further down.
    sdk().vendor.record(Call("NET_DVR_RealPlay_V40", preview ? preview->lChannel : -1, preview ? preview->bBlocked : 0));
    if (injected("NET_DVR_RealPlay_V40"))
        return -1;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = sessionDevice(user);
    if (!s)
        return -1;
    if (!preview || preview->lChannel < 1 || preview->lChannel > s->channels)
        return failHandle(NET_DVR_CHANNEL_ERROR);
    auto st = std::make_shared<Stream>();
    st->id = sdk().nextStream++;
    st->dev = s;
    st->callback = cb;
    st->user = pUser;
    s->lastCallback = cb;
    s->lastUser = pUser;
    // Started while the lock is held: the thread blocks at its first step until this call returns,
    // and by then the stream is in the map.
    st->thread = std::thread(runStream, st.get());
    sdk().streams[st->id] = st;
    return st->id;
}

bool NET_DVR_StopRealPlay(int handle)
{
    sdk().vendor.record("NET_DVR_StopRealPlay");
    std::unique_lock<std::mutex> lock(sdk().mutex);
    const auto it = sdk().streams.find(handle);
    if (it == sdk().streams.end())
        return fail(NET_DVR_PARAMETER_ERROR);
    // Keeps the stream alive after it leaves the map, until its thread has ended. The caller must
    // not hold a lock that the callback needs, or the join would not finish.
    const std::shared_ptr<Stream> st = it->second;
    sdk().streams.erase(it);
    stopStream(st, lock);
    return true;
}

// Succeeds whenever the session's camera can answer; the channel goes into the call record only.
bool NET_DVR_FocusOnePush(int user, int channel)
{
    sdk().vendor.record(Call("NET_DVR_FocusOnePush", channel));
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sessionDevice(user) != nullptr;
}

// ---------------------------------------------------------------------------
// test controls

namespace hiknetsim {

camsim::SimVendor& Sim() { return sdk().vendor; }

void Reset()
{
    // First of all, because the stream threads use the devices and must have ended before the
    // vendor is reset.
    NET_DVR_Cleanup();
    ResetPlayers();
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().localSet = false;
        sdk().localAddresses.clear();
        sdk().autoDelivery = true;
        sdk().lastError = NET_DVR_NOERROR;
    }
    sdk().vendor.reset();
}

void SetLocalAddresses(const std::vector<std::string>& addresses)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().localAddresses = addresses;
    // Set for an empty list as well, so a test can play a machine without addresses.
    sdk().localSet = true;
}

// Changes only what NET_DVR_GetDeviceConfig reports. A serial that is not found is ignored here
// and in SetRuleTemperature.
void SetResolutionAnswer(const std::string& serial, unsigned char code, unsigned wideCode)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial)) {
        s->resolutionCode = code;
        s->resolutionWide = wideCode;
    }
}

void SetRuleTemperature(const std::string& serial, int rule, float max, float min, float average)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (DeviceState* s = stateBySerial(serial)) {
        NET_DVR_RULE_TEMPERATURE t{};
        t.fMaxTemperature = max;
        t.fMinTemperature = min;
        t.fAverageTemperature = average;
        // Can be set before the rule is enabled, but is readable through the SDK only once the
        // preset record enables it.
        s->temperatures[rule] = t;
    }
}

namespace {
// A record the device holds now (an empty one for an unknown device).
template <typename Record>
Record held(const std::string& serial, Record DeviceState::*field)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    DeviceState* s = stateBySerial(serial);
    // A copy made under the lock, so a test can examine it while the driver writes new settings.
    return s ? s->*field : Record{};
}
}  // namespace

NET_DVR_THERMOMETRY_PRESETINFO PresetRecord(const std::string& serial) { return held(serial, &DeviceState::preset); }
NET_DVR_THERMOMETRY_BASICPARAM BasicParam(const std::string& serial) { return held(serial, &DeviceState::basic); }
NET_DVR_IMAGE_PARAM ImageParam(const std::string& serial) { return held(serial, &DeviceState::image); }
NET_DVR_THERMAL_MODE ThermalMode(const std::string& serial) { return held(serial, &DeviceState::mode); }

bool Initialised()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sdk().initialised;
}

// Includes sessions whose camera is away at the moment.
int Sessions()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return int(sdk().sessions.size());
}

// A stream leaves the map before its thread is joined, so 0 does not yet mean that the last
// callback has returned.
int Streams()
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return int(sdk().streams.size());
}

// When off, the threads go on waking but send nothing, so a test can decide through SendPicture
// exactly when a picture comes.
void SetAutoDelivery(bool on)
{
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().autoDelivery = on;
}

bool SendPicture(const std::string& serial)
{
    // A shared pointer, so the stream outlives the lock released below; sendPicture takes that
    // lock itself. With several streams on the camera the one opened last is used, as the map is
    // ordered by number.
    std::shared_ptr<Stream> st;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = stateBySerial(serial);
        for (const auto& entry : sdk().streams)
            if (entry.second->dev == s)
                st = entry.second;
    }
    // The callback runs on the caller's thread. False means that no stream was found or that
    // sendPicture delivered nothing.
    return st && sendPicture(*st);
}

// Plays a callback that arrives late: it is made even if the stream has stopped, the SDK is
// cleaned up or the camera is away. The stream number passed is 0 whatever the real one was, and
// no header is sent.
void FireLastStreamCallback(const std::string& serial)
{
    REALDATACALLBACK cb = nullptr;
    void* user = nullptr;
    std::vector<unsigned char> packet;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        DeviceState* s = stateBySerial(serial);
        if (!s)
            return;
        cb = s->lastCallback;
        user = s->lastUser;
        const camsim::DeviceSetup& setup = s->dev->setup();
        packet = StreamPacket("HKSIMPIC", setup.width, setup.height, camsim::ToYV12(s->dev->picture(0)));
    }
    // Called without the lock, like in sendPicture, so the callback may use the SDK.
    if (cb)
        cb(0, NET_DVR_STREAMDATA, packet.data(), unsigned(packet.size()), user);
}

}  // namespace hiknetsim
