#pragma once

#include <memory>

#include <opencv2/core.hpp>

// Grey template difference of one defect region.
//
// The matcher learns, from one or more good pictures of a region (its
// templates), the band of grey levels every pixel of the region may take, and
// marks the pixels of a new picture of the region that leave that band.
//
// Life of a matcher:
//   Create(width, height, mask, extraShift)  start a model of that size
//   AddTemp(template)                         once per good picture
//   Train(sensitivity, amplify, noise, knee)  compute the band; IsValid() true
//   Match(image, defects)                     any number of times
//   Clear()                                   drop everything
// A default-constructed matcher holds one null pointer and nothing else.
// No call throws: a call that cannot be honoured returns false (Match then
// leaves an all-zero map).
//
// The band of a pixel p:
//   lo(p), hi(p)  the darkest and brightest grey level that any template shows
//                 within a (2r+1) x (2r+1) neighbourhood of p, r = 1 + extraShift.
//                 This envelope absorbs a residual misalignment of r pixels
//                 between frame and template (positioning leaves about one).
//   spread(p)     the largest minus the smallest template value at p itself:
//                 how much the good parts differ among themselves there.
//   f(s)          = 2 ^ ((45 - s) / 32), s = sensitivity clamped to 0 ... 255.
//                 45 (the panel's default) gives 1; every 32 steps up halves
//                 the allowance, every 32 steps down doubles it:
//                   s:    0     13    45    77    109   141   255
//                   f:  2.65   2.00  1.00  0.50  0.25  0.125 0.011
//   allowance below the band  = f(s) * noise/10 * (1 + lo(p)/knee) + amplify * spread(p) / 2
//   allowance above the band  = f(s) * noise/10 * (1 + hi(p)/knee) + amplify * spread(p) / 2
//   noise  (tenths of a grey level; the engine passes 100) is the allowance
//          of a black pixel at sensitivity 45: sensor noise;
//   knee   (grey levels; the engine passes 150) makes the allowance grow with
//          the grey level, so that a global brightness change of a few percent
//          is tolerated: at knee 150 the allowance is doubled at grey 150;
//   amplify (0 ... 4) widens the band by amplify/2 times the spread of the
//          templates: with several templates of a part that varies from shot
//          to shot, higher values tolerate more of that variation. It has no
//          effect with a single template.
// At the defaults (sensitivity 45, noise 100, knee 150, amplify 0) the
// allowance is 10 grey levels at black, 16.7 at grey 100, 23.3 at grey 200 and
// 27 at white.
// A pixel is a defect (255 in the map) when it lies inside the training mask
// and its grey level is below lo(p) minus the lower allowance or above hi(p)
// plus the upper allowance; every other pixel is 0.
class GrayMatch
{
public:
    GrayMatch();
    ~GrayMatch();
    GrayMatch(GrayMatch&& other) noexcept;
    GrayMatch& operator=(GrayMatch&& other) noexcept;
    GrayMatch(const GrayMatch&) = delete;
    GrayMatch& operator=(const GrayMatch&) = delete;

    // Starts a new model for regions of width x height pixels (any earlier
    // model is dropped). mask: 8-bit single-channel of that size, non-zero =
    // the pixel is judged; an empty mask judges the whole region. extraShift
    // (0 ... 3) widens the tolerated misalignment beyond the one pixel that is
    // always tolerated. Returns false (and holds no model) on bad arguments.
    bool Create(int width, int height, const cv::Mat& mask, int extraShift);

    // Adds one good picture of the region: 8-bit single-channel of the model's
    // size. Returns false when there is no model or the picture does not fit.
    // A model trained earlier stays usable; Train again to include the picture.
    bool AddTemp(const cv::Mat& image);

    // Computes the band from the templates added so far (see above). Returns
    // IsValid(): false when no template was added.
    bool Train(int sensitivity, int amplify, int noise, int knee);

    // Writes the defect map of image (8-bit single-channel of the model's
    // size) into defects: 8-bit single-channel of the image's size, 255 =
    // defect, 0 elsewhere. A defects matrix of that size and type is written in
    // place (it may be a view into a larger picture); otherwise it is
    // reallocated. Returns false, with an all-zero map, when the matcher is not
    // trained or the image does not fit the model.
    bool Match(const cv::Mat& image, cv::Mat& defects) const;

    bool IsValid() const;
    void Clear();

private:
    struct Model;
    std::unique_ptr<Model> model;
};
