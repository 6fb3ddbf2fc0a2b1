#pragma once
// Lossless packing of a view's pictures kept in memory but seldom looked at
// (NG history, templates between trainings).
//
// A camera picture is mostly smooth ground with sensor noise of a few grey
// levels, and the noise is what is left to pack. Each sample is predicted
// from its packed neighbours (left, above, above left, above right; the same
// byte of the pixel for colour) and only the difference is kept: per band of
// rows the better of two predictors, the median-edge one (clean pictures,
// edges) and the mean of the four neighbours (noisy ground, where averaging
// halves the noise the prediction carries in). The differences go through
// zstd at its fastest setting with entropy coding. A noisy grey 1920 x 1080
// frame (noise 2-3 grey levels) keeps about half its size, near what its noise
// allows, and packs and unpacks in a few milliseconds.

#include <cstddef>
#include <vector>

namespace PackedPicture {

// picture: width x height pixels of bytesPerPixel (1 grey, 4 32-bit colour).
// False, packed emptied, when it cannot be packed.
bool Pack(const unsigned char* picture, int width, int height, int bytesPerPixel, std::vector<unsigned char>& packed);
// Unpacks into dst (width x height x bytesPerPixel bytes). False when packed
// does not hold such a picture (dst may then hold anything).
bool Unpack(const std::vector<unsigned char>& packed, int width, int height, int bytesPerPixel, unsigned char* dst);

// Hands the memory freed by packing and unpacking back to the system (the C
// library's heaps keep it otherwise), the packing contexts kept for the batch
// with it; after a batch of packing.
void GiveBackFreedMemory();

} // namespace PackedPicture
