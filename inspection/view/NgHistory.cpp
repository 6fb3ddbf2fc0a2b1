#include "inspection/view/NgHistory.h"

#include <QThreadPool>

#include <algorithm>
#include <cstring>

#include "inspection/view/PackedPicture.h"

namespace {

// One thread packs the pictures of every view, one after the other: packing
// is rare (an NG step) and must not take cores from the detection.
QThreadPool& Packer()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

NgHistory::NgHistory() : state(std::make_shared<State>()) {}

NgHistory::~NgHistory() = default;

void NgHistory::Reset(int steps, int width, int height, int bytesPerPixel)
{
    std::lock_guard<std::mutex> hold(state->lock);
    state->steps.clear();
    state->steps.resize(size_t(std::max(0, steps)));
    state->width = std::max(0, width);
    state->height = std::max(0, height);
    state->bytesPerPixel = bytesPerPixel == 4 ? 4 : 1;
}

int NgHistory::Steps() const
{
    std::lock_guard<std::mutex> hold(state->lock);
    return int(state->steps.size());
}

size_t NgHistory::FrameBytes() const
{
    return size_t(state->width) * size_t(state->height) * size_t(state->bytesPerPixel);
}

void NgHistory::Store(int s, int slot, const unsigned char* frame)
{
    if (!frame || slot < 0 || slot >= kRecentNG)
        return;
    uint64_t serial = 0;
    std::shared_ptr<FrameBuffer> raw;
    int width = 0, height = 0, bpp = 1;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        if (s < 0 || s >= int(state->steps.size()) || FrameBytes() == 0)
            return;
        // its own pages: returned to the system as soon as it is packed
        raw = std::make_shared<FrameBuffer>(FrameBytes());
        std::memcpy(raw->data(), frame, FrameBytes());
        Slot& kept = state->steps[size_t(s)][size_t(slot)];
        kept.packed.clear();
        kept.packed.shrink_to_fit();
        kept.raw = raw;
        kept.serial = serial = ++state->serial;
        width = state->width;
        height = state->height;
        bpp = state->bytesPerPixel;
    }
    // The job keeps the copy alive, not the history: a view closed meanwhile
    // leaves the packed bytes with nobody and they go.
    const std::weak_ptr<State> weak = state;
    Packer().start([weak, raw, serial, s, slot, width, height, bpp] {
        std::vector<unsigned char> packed;
        const bool done = PackedPicture::Pack(raw->data(), width, height, bpp, packed);
        if (const std::shared_ptr<State> st = done ? weak.lock() : nullptr) {
            std::lock_guard<std::mutex> hold(st->lock);
            // a newer picture may have taken the slot; an unpacked copy stays as it is
            if (s < int(st->steps.size())) {
                Slot& kept = st->steps[size_t(s)][size_t(slot)];
                if (kept.serial == serial) {
                    kept.packed = std::move(packed);
                    kept.raw.reset();
                }
            }
        }
        // whatever became of the picture, the packer's memory goes back
        packed = std::vector<unsigned char>();
        PackedPicture::GiveBackFreedMemory();
    });
}

bool NgHistory::Holds(int s, int slot) const
{
    std::lock_guard<std::mutex> hold(state->lock);
    if (s < 0 || s >= int(state->steps.size()) || slot < 0 || slot >= kRecentNG)
        return false;
    const Slot& kept = state->steps[size_t(s)][size_t(slot)];
    return kept.raw || !kept.packed.empty();
}

bool NgHistory::CopyTo(int s, int slot, unsigned char* dst) const
{
    if (!dst)
        return false;
    std::vector<unsigned char> packed;
    size_t bytes = 0;
    int width = 0, height = 0, bpp = 1;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        if (s < 0 || s >= int(state->steps.size()) || slot < 0 || slot >= kRecentNG)
            return false;
        bytes = FrameBytes();
        const Slot& kept = state->steps[size_t(s)][size_t(slot)];
        if (kept.raw) {
            std::memcpy(dst, kept.raw->data(), bytes);
            return true;
        }
        if (kept.packed.empty()) {
            std::memset(dst, 0, bytes);
            return false;
        }
        packed = kept.packed;   // unpacked outside the lock
        width = state->width;
        height = state->height;
        bpp = state->bytesPerPixel;
    }
    if (PackedPicture::Unpack(packed, width, height, bpp, dst))
        return true;
    std::memset(dst, 0, bytes);
    return false;
}

size_t NgHistory::Bytes() const
{
    std::lock_guard<std::mutex> hold(state->lock);
    size_t total = 0;
    for (const auto& step : state->steps)
        for (const Slot& kept : step)
            total += kept.packed.size() + (kept.raw ? kept.raw->size() : 0);
    return total;
}

void NgHistory::Settle() const
{
    Packer().waitForDone();
}
