#include "inspection/view/PackedPicture.h"

#include <opencv2/imgcodecs.hpp>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

int TypeOf(int bytesPerPixel)
{
    return bytesPerPixel == 4 ? CV_8UC4 : CV_8UC1;
}

} // namespace

namespace PackedPicture {

bool Pack(const unsigned char* picture, int width, int height, int bytesPerPixel, std::vector<unsigned char>& packed)
{
    packed.clear();
    if (!picture || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 4))
        return false;
    static const std::vector<int> options = {cv::IMWRITE_PNG_COMPRESSION, 1, cv::IMWRITE_PNG_STRATEGY,
                                             cv::IMWRITE_PNG_STRATEGY_RLE};
    const cv::Mat m(height, width, TypeOf(bytesPerPixel), const_cast<unsigned char*>(picture));
    try {
        if (cv::imencode(".png", m, packed, options))
            return true;
    } catch (const cv::Exception&) {
    }
    packed.clear();
    return false;
}

bool Unpack(const std::vector<unsigned char>& packed, int width, int height, int bytesPerPixel, unsigned char* dst)
{
    if (!dst || packed.empty() || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 4))
        return false;
    // Decoded in place: a picture of dst's size and kind is written straight
    // into it; any other lands in a buffer of its own and is refused.
    cv::Mat into(height, width, TypeOf(bytesPerPixel), dst);
    const uchar* const at = into.data;
    try {
        cv::imdecode(packed, cv::IMREAD_UNCHANGED, &into);
    } catch (const cv::Exception&) {
        return false;
    }
    return into.data == at && into.size() == cv::Size(width, height) && into.type() == TypeOf(bytesPerPixel);
}

void GiveBackFreedMemory()
{
#ifdef __GLIBC__
    // The packer's buffers come from the heaps of the threads that packed; a
    // heap keeps what is freed unless told otherwise.
    malloc_trim(0);
#endif
}

} // namespace PackedPicture
