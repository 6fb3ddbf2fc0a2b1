#pragma once

#include <memory>

#include <opencv2/core.hpp>

// Positioning of a part: finds a taught model picture in a search picture,
// shifted and, when asked, rotated.
//
// Method: edge points of the model (places of strong grey-level gradient, with
// their gradient direction) are taken on an image pyramid. The search compares
// the direction of each model point with the image gradient under it: the
// score of a pose is the mean, over all model points, of the cosine between
// model direction and image gradient direction; an image gradient weaker than
// a step of about 5 grey levels, or a point that falls outside the search
// picture, adds 0. So the score (0 ... 1, reported in percent) does not depend
// on brightness or contrast, and a part that is partly out of the picture
// scores the visible share. The whole search picture and angle range are
// scanned on the coarsest level; the best candidates are followed down the
// pyramid and refined to sub-pixel position and sub-step angle.
//
// Coordinates: the model's reference point is the middle of the model picture
// (cols / 2, rows / 2). Rotations are in degrees in the sense of
// cv::getRotationMatrix2D: positive turns counter-clockwise on the screen.
//
// A default-constructed object holds one null pointer and nothing else.
// No call throws. One object must not be used by two threads at once.
class FindShape
{
public:
    FindShape();
    ~FindShape();
    FindShape(FindShape&& other) noexcept;
    FindShape& operator=(FindShape&& other) noexcept;
    FindShape(const FindShape&) = delete;
    FindShape& operator=(const FindShape&) = delete;

    // Builds the model (any earlier one is dropped).
    //   image           the model picture, 8-bit single-channel, at least 16 x 16
    //   angleStep       finest angle step in degrees; 0 = chosen from the model size
    //   angleOffset     middle of the angle search range, degrees
    //   angleRange      the part may be turned by up to angleRange degrees
    //                   either way (0 ... 180; 0 = no rotation search)
    //   centreX/Y       where the reference point lies in the frame the model
    //                   was cut from; Find reports the shift relative to it
    //   ignorePolarity  true: a dark-on-bright edge also matches bright-on-dark
    //   maskValue       model pixels are those where mask equals this value
    //   mask            8-bit single-channel of the image's size; empty = all
    //   minScore        "Least Match" in percent (1 ... 100); a pose is accepted
    //                   when its score reaches max(minScore, 30) percent: below
    //                   30 % a background of unrelated edges can score as well
    //                   as the part
    //   numLevels       pyramid levels; 0 = chosen from the model
    // Returns IsValid(): false when the picture is too small or has too few
    // edges to position on.
    bool CreateShape(const cv::Mat& image, double angleStep, int angleOffset, int angleRange,
                     int centreX, int centreY, bool ignorePolarity, int maskValue, cv::Mat mask,
                     int minScore, int numLevels);

    // Searches image (8-bit single-channel, any size, usually a window of the
    // frame). minScore: 0 = the model's own, 1 ... 100 = this one for this call.
    // When found, returns true and writes:
    //   *x, *y   centreX - px and centreY - py, (px, py) the found reference
    //            point in the search image (rounded to whole pixels). So for a
    //            search window at (wx, wy) of the frame, (x - wx, y - wy) is the
    //            shift that brings the frame onto the template.
    //   *score   the score in percent
    //   *angle   the rotation (degrees) that, applied about the reference point
    //            after the shift, turns the frame back onto the template; it is
    //            the negative of the part's turn (-angleOffset when angleRange is 0).
    // When not found, returns false; *score is the best score seen (0 when
    // none) and the other outputs are left alone. Any output pointer may be null.
    bool Find(cv::Mat& image, int minScore, int* x, int* y, double* score, double* angle);

    bool IsValid() const;
    void Clear();

private:
    struct Model;
    std::unique_ptr<Model> model;
};
