#pragma once
// What a sensor makes of a scene at another exposure and gain than the ones a
// picture was made at: brighter with both (the factors multiply), clipped at
// white, and with sensor noise that grows with the gain.

#include <cstdint>
#include <opencv2/core.hpp>

namespace camsim {

// picture taken with `exposure` times the reference exposure and `gain` times
// the reference gain (1 and 1: the picture itself, returned as it is). The
// noise is drawn from seed, so one frame looks the same every time.
cv::Mat Exposed(const cv::Mat& picture, double exposure, double gain, uint64_t seed);

// Standard deviation (grey levels) of the noise a gain adds: 0 up to the
// reference gain.
double GainNoise(double gain);

}  // namespace camsim
