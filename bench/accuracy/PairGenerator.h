#pragma once
// Template/test picture pairs of fine-structured parts, as the detection engine
// sees them after positioning: the same part design drawn with lines of 2 to 8
// pixels, trace pairs, pads with holes, text and large areas with edges at every
// angle, rendered through a small camera model, and the test picture carrying
// planted defects with their ground-truth boxes.
//
// Camera model, per picture: drawing at 4 x resolution and area averaging
// (sub-pixel edges), optical blur (Gaussian sigma 0.5 .. 0.9 px), sensor noise
// (read noise plus shot noise, about 1.5 .. 3 grey levels), 8-bit quantising and
// JPEG compression (quality 80 .. 95). The test picture in addition is shifted by
// up to 1 px and turned by up to 0.3 degrees about its centre (what positioning
// leaves over), its blur differs by up to 5 %, and its gain (0.95 .. 1.05) and
// offset (-6 .. +6 grey levels, 5 % of mid grey) change.
//
// Defects, 3 to 40 px: gaps in lines, bridges between traces, bites out of
// edges, spurs on edges, specks on flat areas, pin holes in pads, and foreign
// objects of 12 to 40 px. A defect whose rendered contrast (without noise)
// stays below 15 grey levels is marked invisible: the scorer neither asks for
// it nor counts a blob on it as false.
//
// Options: the camera shaken by up to `shake` px on top of that; hard edges:
// the structures drawn without anti-aliasing, shifted (sub-pixel) and then
// binarised (0/255: no blur, lighting, noise or compression), every edge of the
// test picture moved on its own by a smooth displacement field of up to 0.35
// px, so that after binarising an edge sits up to a pixel away from where the
// template shows it. A defect on a hard-edged picture counts when it changes a
// block of 2 x 2 pixels somewhere (a change no wider than a pixel is an edge
// that moved).
//
// Everything follows from the seed and the picture index.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

class PairGenerator
{
public:
    struct Defect
    {
        std::string kind;
        cv::Rect box;       // test-picture pixels, inclusive of the blur rim
        int size = 0;       // largest extent in pixels
        bool visible = true;
    };
    struct Pair
    {
        cv::Mat templ;      // 8-bit
        cv::Mat test;       // 8-bit, same size
        cv::Mat clean;      // the test picture without its defects
        std::vector<Defect> defects;
        double shiftX = 0, shiftY = 0, angle = 0, gain = 1, offset = 0;
    };

    struct Options
    {
        double shake = 0;        // px of camera shake on top of the residual misalignment
        bool hardEdges = false;
    };

    PairGenerator(cv::Size size, uint64_t seed);
    PairGenerator(cv::Size size, uint64_t seed, Options options);

    // The pair of index i (deterministic).
    Pair Make(int i) const;

    cv::Size Size() const { return size; }

private:
    cv::Size size;
    uint64_t seed;
    Options options;
};
