#pragma once
// Lossless packing of a view's pictures kept in memory but seldom looked at
// (NG history, templates between trainings): PNG, run-length strategy at zlib
// level 1, which keeps a noisy grey camera frame at under half its size and
// packs 1920 x 1080 in a few tens of milliseconds.

#include <vector>

namespace PackedPicture {

// picture: width x height pixels of bytesPerPixel (1 grey, 4 32-bit colour).
// False, packed emptied, when it cannot be packed.
bool Pack(const unsigned char* picture, int width, int height, int bytesPerPixel, std::vector<unsigned char>& packed);
// Unpacks into dst (width x height x bytesPerPixel bytes). False, dst
// untouched, when packed does not hold such a picture.
bool Unpack(const std::vector<unsigned char>& packed, int width, int height, int bytesPerPixel, unsigned char* dst);

// Hands the memory freed by packing and unpacking back to the system (the C
// library's heaps keep it otherwise); after a batch of packing.
void GiveBackFreedMemory();

} // namespace PackedPicture
