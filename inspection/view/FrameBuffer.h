#pragma once
// An owned, zero-filled byte buffer for frames, masks and pictures of a camera view.
//
// Large buffers are mapped straight from the system, so a buffer or a part of one
// that is never written (the colour plane of a grey camera, an NG history slot
// that never held a picture, the empty rows of an ignore bitmap) costs address
// space but no resident memory, and a released buffer goes back to the system at
// once. Small ones come from the heap. The buffer converts to a plain byte
// pointer, so the detection code reads and writes it like the raw buffers it
// replaces. It is moved, never copied.

#include <cstddef>

class FrameBuffer
{
public:
    FrameBuffer() = default;
    explicit FrameBuffer(size_t bytes) { allocate(bytes); }
    ~FrameBuffer() { release(); }

    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    FrameBuffer(FrameBuffer&& o) noexcept : p(o.p), n(o.n), mapped(o.mapped)
    {
        o.p = nullptr;
        o.n = 0;
        o.mapped = false;
    }
    FrameBuffer& operator=(FrameBuffer&& o) noexcept;

    // Replaces the contents by `bytes` zero bytes (0 releases). Throws std::bad_alloc
    // when the memory is not there.
    void allocate(size_t bytes);
    void release();
    // Sets every byte to 0 (touches the memory).
    void zero();

    unsigned char* data() const { return p; }
    size_t size() const { return n; }
    bool isNull() const { return p == nullptr; }
    operator unsigned char*() const { return p; }

private:
    unsigned char* p = nullptr;
    size_t n = 0;
    bool mapped = false;
};
