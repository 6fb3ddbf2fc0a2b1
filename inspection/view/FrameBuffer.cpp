#include "inspection/view/FrameBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

// Present only when the AddressSanitizer runtime is linked in.
extern "C" void __asan_init() __attribute__((weak));

namespace {
// From this size on a buffer gets pages of its own.
constexpr size_t kMapThreshold = 256 * 1024;

// AddressSanitizer guards the ends of heap blocks only: with its runtime in the
// process every buffer comes from the heap, so a copy past a frame buffer's end
// is reported instead of running into the next mapping.
bool mapLargeBuffers()
{
    return &__asan_init == nullptr;
}
}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& o) noexcept
{
    if (this != &o) {
        release();
        p = o.p;
        n = o.n;
        mapped = o.mapped;
        o.p = nullptr;
        o.n = 0;
        o.mapped = false;
    }
    return *this;
}

void FrameBuffer::allocate(size_t bytes)
{
    release();
    if (bytes == 0)
        return;
    if (bytes >= kMapThreshold && mapLargeBuffers()) {
        void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::bad_alloc();
        p = static_cast<unsigned char*>(m);
        mapped = true;
    } else {
        p = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (!p)
            throw std::bad_alloc();
    }
    n = bytes;
}

void FrameBuffer::release()
{
    if (mapped)
        ::munmap(p, n);
    else
        std::free(p);
    p = nullptr;
    n = 0;
    mapped = false;
}

void FrameBuffer::zero()
{
    if (p)
        std::memset(p, 0, n);
}
