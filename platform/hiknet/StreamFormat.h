#pragma once
// The stream a simulated thermal camera sends: a header packet ("HKSIMHDR",
// width, height) and one packet per picture ("HKSIMPIC", width, height, then
// the YV12 bytes), sizes as 32-bit little-endian numbers.

#include <cstdint>
#include <cstring>
#include <vector>

namespace hiknetsim {

constexpr size_t kStreamHead = 16;

inline std::vector<unsigned char> StreamPacket(const char* tag, int w, int h, const std::vector<unsigned char>& body = {})
{
    std::vector<unsigned char> p(kStreamHead + body.size());
    std::memcpy(p.data(), tag, 8);
    const uint32_t dims[2] = {uint32_t(w), uint32_t(h)};
    std::memcpy(p.data() + 8, dims, 8);
    if (!body.empty())
        std::memcpy(p.data() + kStreamHead, body.data(), body.size());
    return p;
}

// A picture packet: its size and YV12 bytes; false for anything else.
inline bool ParsePicture(const unsigned char* p, size_t size, int* w, int* h, const unsigned char** yv12, size_t* bytes)
{
    if (!p || size < kStreamHead || std::memcmp(p, "HKSIMPIC", 8) != 0)
        return false;
    uint32_t dims[2];
    std::memcpy(dims, p + 8, 8);
    *w = int(dims[0]);
    *h = int(dims[1]);
    *yv12 = p + kStreamHead;
    *bytes = size - kStreamHead;
    return *bytes >= size_t(*w) * size_t(*h) * 3 / 2;
}

// Stops and frees every player port (the stand-ins' reset).
void ResetPlayers();

inline bool IsHeader(const unsigned char* p, size_t size)
{
    return p && size >= kStreamHead && std::memcmp(p, "HKSIMHDR", 8) == 0;
}

}  // namespace hiknetsim
