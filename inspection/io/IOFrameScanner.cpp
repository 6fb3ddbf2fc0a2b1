#include "inspection/io/IOFrameScanner.h"

#include <cstring>

void IOFrameScanner::append(const unsigned char* data, int n)
{
    if (n <= 0)
        return;
    const int fit = n < kCapacity - len_ ? n : kCapacity - len_;
    std::memcpy(data_ + len_, data, static_cast<size_t>(fit));
    len_ += fit;
}

void IOFrameScanner::compact(int consumed)
{
    if (consumed <= 0)
        return;
    len_ -= consumed;
    std::memmove(data_, data_ + consumed, static_cast<size_t>(len_));
}
