/*
 * Gives callers a blank map when they have no result to show, and swallows exceptions so it can
 * run inside their catch blocks.
 */
#include "platform/kelv/MapCommon.h"

namespace kelv {

void ZeroMap(const cv::Mat& image, cv::Mat& out)
{
    try {
        if (image.empty()) {
            if (!out.empty() && out.type() == CV_8UC1)
                out.setTo(0);
            return;
        }
        if (out.size() != image.size() || out.type() != CV_8UC1)
            out.create(image.size(), CV_8UC1);
        out.setTo(0);
    } catch (...) {
    }
}

} // namespace kelv
