#pragma once
// The recent NG pictures of a camera view, kRecentNG slots per step in use.
//
// A picture is kept packed (PNG, lossless) and unpacked only when it is shown
// or taken as a template: a full history of eight cameras and four steps would
// otherwise hold close to 200 MB of frames that are looked at now and then.
// Store copies the frame at once and packs the copy on a worker thread of its
// own, so the cycle that hands the picture over does not wait for the packing;
// until it is packed the copy itself is read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "inspection/view/FrameBuffer.h"

// Recent NG frames kept per step.
constexpr int kRecentNG = 3;

class NgHistory
{
public:
    NgHistory();
    ~NgHistory();
    NgHistory(const NgHistory&) = delete;
    NgHistory& operator=(const NgHistory&) = delete;

    // Empties the history and sets it up for `steps` steps of pictures of
    // width x height, bytesPerPixel 1 (grey) or 4 (32-bit colour).
    void Reset(int steps, int width, int height, int bytesPerPixel);
    int Steps() const;
    // Keeps a copy of frame (a frame's bytes) as picture `slot` of step s; the
    // slot's earlier picture goes. Ignored for a step or slot out of range.
    void Store(int s, int slot, const unsigned char* frame);
    bool Holds(int s, int slot) const;
    // Writes picture (s, slot) into dst (a frame's bytes); a slot that holds
    // none reads as black (zeros). False when it holds none or is out of range
    // (then dst is zeroed only for a slot in range).
    bool CopyTo(int s, int slot, unsigned char* dst) const;
    // Bytes held: packed pictures and copies awaiting their packing.
    size_t Bytes() const;
    // Waits until every picture handed over so far is packed.
    void Settle() const;

private:
    struct Slot
    {
        std::vector<unsigned char> packed;                    // PNG bytes
        std::shared_ptr<const FrameBuffer> raw;              // copy awaiting its packing
        uint64_t serial = 0;                                  // which Store the slot holds
    };
    struct State
    {
        mutable std::mutex lock;
        std::vector<std::array<Slot, kRecentNG>> steps;
        int width = 0;
        int height = 0;
        int bytesPerPixel = 1;
        uint64_t serial = 0;
    };
    size_t FrameBytes() const;

    std::shared_ptr<State> state;
};
