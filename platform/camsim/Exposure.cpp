#include "platform/camsim/Exposure.h"

#include <algorithm>
#include <cmath>

namespace camsim {
namespace {
constexpr double kNoisePerGain = 2.0;   // grey levels of noise per step of gain above the reference
}

double GainNoise(double gain) { return gain > 1.0 ? kNoisePerGain * (gain - 1.0) : 0.0; }

cv::Mat Exposed(const cv::Mat& picture, double exposure, double gain, uint64_t seed)
{
    const double scale = std::max(0.0, exposure) * std::max(0.0, gain);
    const double sigma = GainNoise(gain);
    if (picture.empty() || (std::abs(scale - 1.0) < 1e-9 && sigma == 0.0))
        return picture;
    cv::Mat out;
    if (sigma == 0.0) {
        picture.convertTo(out, picture.type(), scale);   // saturates at white
        return out;
    }
    const int wide = CV_MAKETYPE(CV_16S, picture.channels());
    cv::Mat scaled;
    picture.convertTo(scaled, wide, scale);   // at most 255 * scale: clipped to 32767, far above white
    cv::Mat noise(picture.size(), wide);
    cv::RNG rng(seed * 6364136223846793005ull + 1442695040888963407ull);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    scaled += noise;
    scaled.convertTo(out, picture.type());
    return out;
}

}  // namespace camsim
