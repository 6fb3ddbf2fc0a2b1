// The player stand-in: a port opened on a simulated camera's stream header
// decodes each picture packet (the newest waiting one) on the port's thread and
// hands the YV12 picture to the display callback.

#include "platform/hiknet/PlayM4.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hiknet/HikNetSim.h"
#include "platform/hiknet/StreamFormat.h"

namespace {

// State of one player port, guarded by the mutex in Players. The port's thread works on it through
// a raw pointer, so the Port must outlive that thread.
struct Port
{
    long id = -1;
    bool open = false;
    bool playing = false;
    bool stop = false;
    DISPLAYCBFUN callback = nullptr;
    void* user = nullptr;
    // Set by fail() and not cleared by a later success, so it holds the latest failure of the
    // port.
    unsigned error = PLAYM4_NOERROR;
    std::vector<unsigned char> pending;
    bool hasPending = false;
    // Counts packets taken from pending, including ones that then fail to parse, and runs on
    // across a stop and a new play.
    long stamp = 0;
    std::thread thread;
};

struct Players
{
    std::mutex mutex;
    // Shared by the threads of all ports, so wake-ups use notify_all; notify_one could rouse
    // another port's thread and leave the right one asleep.
    std::condition_variable wake;
    std::map<long, std::shared_ptr<Port>> ports;
    // Entries stay when a port is freed, which lets FireLastDisplayCallbacks reach callbacks of
    // ports that are gone. Only ResetPlayers empties it.
    std::map<long, std::pair<DISPLAYCBFUN, void*>> everHad;   // last callback per port number
};

Players& players()
{
    // Left allocated for the life of the process, so static destruction can't take the mutex from
    // a port thread that still runs.
    static Players* p = new Players;
    return *p;
}

void record(const std::string& line) { hiknetsim::Sim().record(line); }

// Caller holds the lock.
Port* portOf(long id)
{
    const auto it = players().ports.find(id);
    return it == players().ports.end() ? nullptr : it->second.get();
}

bool fail(Port* p, unsigned error)
{
    if (p)
        p->error = error;
    return false;
}

// Body of a port's thread. It takes the waiting packet under the lock, then parses it and calls
// back without the lock, so the callback may itself call PlayM4 functions.
void decode(Port* p)
{
    std::unique_lock<std::mutex> lock(players().mutex);
    while (!p->stop) {
        players().wake.wait(lock, [p] { return p->stop || p->hasPending; });
        if (p->stop)
            break;
        std::vector<unsigned char> packet;
        packet.swap(p->pending);
        p->hasPending = false;
        // Copied under the lock, so a replacement callback takes effect from the next packet,
        // while one already taken still goes to the old callback.
        DISPLAYCBFUN cb = p->callback;
        void* user = p->user;
        const long stamp = p->stamp++;
        lock.unlock();
        int w, h;
        const unsigned char* yv12;
        size_t bytes;
        if (cb && hiknetsim::ParsePicture(packet.data(), packet.size(), &w, &h, &yv12, &bytes)) {
            // pBuf points into the local packet and is valid only during the callback; a receiver
            // that needs the picture longer must copy it.
            DISPLAY_INFO info{p->id, reinterpret_cast<char*>(const_cast<unsigned char*>(yv12)), long(bytes), w, h,
                              stamp, T_YV12, user};
            cb(&info);
        }
        lock.lock();
    }
}

// Caller holds the lock; it is released while the thread ends.
void halt(Port* p, std::unique_lock<std::mutex>& lock)
{
    p->playing = false;
    p->stop = true;
    players().wake.notify_all();
    lock.unlock();
    // A stop made from within the display callback runs on the port's own thread, which can't join
    // itself.
    if (p->thread.joinable() && p->thread.get_id() != std::this_thread::get_id())
        p->thread.join();
    lock.lock();
}

// Stops port `id` (and frees it when `free`); false when there is no such port.
bool stopPort(long id, bool free)
{
    std::unique_lock<std::mutex> lock(players().mutex);
    const auto it = players().ports.find(id);
    if (it == players().ports.end())
        return false;
    // Keeps the Port alive while halt() has the lock open, even if another thread erases the map
    // entry meanwhile. For the same reason the erase below goes by id, not by the old iterator.
    const std::shared_ptr<Port> p = it->second;
    halt(p.get(), lock);
    if (free)
        players().ports.erase(id);
    return true;
}

}  // namespace

bool PlayM4_GetPort(long* nPort)
{
    record("PlayM4_GetPort");
    if (!nPort)
        return false;
    std::lock_guard<std::mutex> lock(players().mutex);
    // Gives the lowest free number: with 0 and 2 in use the new port is 1. Port 0 is valid.
    long id = 0;
    while (players().ports.count(id))
        ++id;
    auto p = std::make_shared<Port>();
    p->id = id;
    players().ports[id] = p;
    *nPort = id;
    return true;
}

bool PlayM4_FreePort(long nPort)
{
    record("PlayM4_FreePort");
    return stopPort(nPort, true);
}

bool PlayM4_SetStreamOpenMode(long nPort, unsigned nMode)
{
    record("PlayM4_SetStreamOpenMode");
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    return p && (nMode == STREAME_REALTIME || fail(p, PLAYM4_PARA_OVER));
}

bool PlayM4_OpenStream(long nPort, unsigned char* head, unsigned size, unsigned pool)
{
    record("PlayM4_OpenStream");
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    if (!p)
        return false;
    // Only the tag and the minimum length are checked; the size in the header is not read, since
    // each picture packet brings its own.
    if (!hiknetsim::IsHeader(head, size) || pool == 0)
        return fail(p, PLAYM4_OPEN_FILE_ERROR);
    p->open = true;
    return true;
}

bool PlayM4_SetDisplayCallBackEx(long nPort, DISPLAYCBFUN cb, void* user)
{
    record("PlayM4_SetDisplayCallBackEx");
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    if (!p)
        return false;
    p->callback = cb;
    p->user = user;
    players().everHad[nPort] = {cb, user};
    return true;
}

bool PlayM4_SetDisplayBuf(long nPort, unsigned n)
{
    record("PlayM4_SetDisplayBuf");
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    return p && (n > 0 || fail(p, PLAYM4_PARA_OVER));
}

bool PlayM4_Play(long nPort, unsigned long)
{
    record("PlayM4_Play");
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    if (!p)
        return false;
    // The stream must be opened first. A second play on a running port succeeds below without
    // starting another thread.
    if (!p->open)
        return fail(p, PLAYM4_ORDER_ERROR);
    if (p->playing)
        return true;
    p->playing = true;
    p->stop = false;
    p->thread = std::thread(decode, p);
    return true;
}

bool PlayM4_InputData(long nPort, unsigned char* buf, unsigned size)
{
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    if (!p)
        return false;
    if (!p->playing || !buf)
        return fail(p, PLAYM4_ORDER_ERROR);
    // Copies the data, so the caller may reuse buf on return.
    p->pending.assign(buf, buf + size);   // a late picture gives way to the newer one
    p->hasPending = true;
    players().wake.notify_all();
    return true;
}

bool PlayM4_Stop(long nPort)
{
    record("PlayM4_Stop");
    return stopPort(nPort, false);
}

bool PlayM4_CloseStream(long nPort)
{
    record("PlayM4_CloseStream");
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    if (!p)
        return false;
    // Leaves a running thread alone; ending it takes PlayM4_Stop or PlayM4_FreePort.
    p->open = false;
    return true;
}

unsigned PlayM4_GetLastError(long nPort)
{
    std::lock_guard<std::mutex> lock(players().mutex);
    Port* p = portOf(nPort);
    return p ? p->error : PLAYM4_PARA_OVER;
}

namespace hiknetsim {

void ResetPlayers()
{
    std::unique_lock<std::mutex> lock(players().mutex);
    // A copy, because halt() opens the lock and the map may change during the loop; its shared
    // pointers also keep each Port alive until its thread is joined.
    auto ports = players().ports;
    for (auto& entry : ports)
        halt(entry.second.get(), lock);
    players().ports.clear();
    players().everHad.clear();
}

int OpenPorts()
{
    std::lock_guard<std::mutex> lock(players().mutex);
    return int(players().ports.size());
}

void FireLastDisplayCallbacks()
{
    std::map<long, std::pair<DISPLAYCBFUN, void*>> callbacks;
    {
        // Held only for the copy, so the callbacks below run unlocked and may call back into the
        // player.
        std::lock_guard<std::mutex> lock(players().mutex);
        callbacks = players().everHad;
    }
    std::vector<char> picture(16 * 16 * 3 / 2, 0);
    for (const auto& entry : callbacks) {
        DISPLAY_INFO info{entry.first, picture.data(), long(picture.size()), 16, 16, 0, T_YV12, entry.second.second};
        if (entry.second.first)
            entry.second.first(&info);
    }
}

}  // namespace hiknetsim
