#pragma once

#include <opencv2/core.hpp>

// Generated pictures of a mould: a shaded, grainy background and a moulded
// part (body, holes, bosses, ribs, marks, grain) drawn on it.
namespace scenes {

// Background: grey about 60 with slow shading and fine grain.
cv::Mat Background(cv::Size size, uint64_t seed);

// Draws a part whose body is bodySize, centred at centre, into picture.
void DrawPart(cv::Mat& picture, cv::Point2f centre, cv::Size bodySize, uint64_t seed);

// A picture of size with one part filling most of it.
cv::Mat PartPicture(cv::Size size, uint64_t seed);

// Picture plus Gaussian noise of sigma grey levels.
cv::Mat Noisy(const cv::Mat& picture, double sigma, cv::RNG& rng);

// The frame of frameSize that a camera sees when the canvas, whose frame
// window starts at origin, is turned by angle degrees (cv::getRotationMatrix2D
// sense) about centre (frame coordinates) and then shifted by shift.
cv::Mat Pose(const cv::Mat& canvas, cv::Point origin, cv::Size frameSize, cv::Point2d centre, double angle,
             cv::Point2d shift);

// A mould on a canvas larger than the camera frame (so that posed frames have
// no empty borders) and the taught frame cut from it.
struct Stage
{
    cv::Mat canvas; // background and part
    cv::Mat empty;  // background only
    cv::Mat templ;  // the frame window at origin, plus noise of sigma (seeded by noiseSeed)
};

// The part's body of partSize is centred at partCentre of the template frame.
Stage MakeStage(cv::Size canvasSize, cv::Point origin, cv::Size frameSize, cv::Point2f partCentre,
                cv::Size partSize, uint64_t backgroundSeed, uint64_t partSeed, uint64_t noiseSeed, double sigma);

} // namespace scenes
