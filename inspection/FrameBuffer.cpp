/*
 * Owns one zero-filled heap block and its byte count; a move hands both over and leaves the source
 * empty.
 */
#include "inspection/FrameBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& o) noexcept
{
    if (this != &o) {
        release();
        p = o.p;
        n = o.n;
        o.p = nullptr;
        o.n = 0;
    }
    return *this;
}

void FrameBuffer::allocate(size_t bytes)
{
    release();
    if (bytes == 0)
        return;
    p = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!p)
        throw std::bad_alloc();
    // Set only after the allocation succeeded, so a throw leaves an empty buffer.
    n = bytes;
}

void FrameBuffer::release()
{
    std::free(p);
    p = nullptr;
    n = 0;
}

void FrameBuffer::zero()
{
    if (p)
        std::memset(p, 0, n);
}
