#pragma once

#include <memory>
#include <vector>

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
//   DropTraining()                            optional: keep only what Match reads
//   Match(image, defects)                     any number of times
//   Clear()                                   drop everything
// A default-constructed matcher holds one null pointer and nothing else.
// No call throws: a call that cannot be honoured returns false (Match then
// leaves an all-zero map).
//
// Matching a picture:
//   1. residual alignment (FineAlign): the shift and turn that positioning
//      left over or the camera's shake brought (whole pixels found first by a
//      search, up to 2 pixels, further ones, up to 14, by the picture's
//      column and row profiles; the fit then moves at most 3 pixels beyond
//      its whole-pixel start), and
//      the lighting (gain within 8 %, the gain drifting across the region,
//      offset within 10 grey levels), measured against the first template on
//      sampled edges and flat ground; samples a defect covers lose their
//      weight. The picture is read at the aligned position (quarter pixels)
//      and brought to the template's lighting. When the picture is a window
//      into a larger one (a region of a camera frame), the frame around the
//      window is read where the content moved beyond it; pixels whose aligned
//      position lies outside everything there is to read are not judged.
//   2. deviation of every pixel from its band [lo(p) - a_lo, hi(p) + a_hi]:
//      lo(p), hi(p)  the darkest and brightest value any template shows within
//                    R pixels of p: R = 0 (the pixel itself), or
//                    extraShift + 1 when extraShift > 0;
//      a = f(s) * (0.42 noise/10 (1 + lo(p)/knee)           sensor noise
//                  + min(e, 8) + 0.5 max(e - 8, 0))         e: the step of the
//                                                           envelope one pixel
//                                                           further out; grain
//                                                           is tolerated whole,
//                                                           an edge by half (what
//                                                           the alignment leaves)
//          + amplify * spread(p) / 2                        variation among templates
//      f(s) = 0.75 * 2 ^ ((45 - s) / 48)   for s <= 45,
//             0.75 * 2 ^ ((45 - s) / 110)  above,  s = sensitivity clamped to
//      0 ... 255: higher is stricter, and even the strictest setting leaves a
//      band of a few grey levels that every step narrows.
//   3. hysteresis: a blob (8-connected pixels outside their band) counts when
//      its deviations sum to at least f(s) * 25 and one of its pixels lies at
//      least f(s) * 8.4 grey levels beyond its band (on an edge, further by
//      0.2 f(s) e) wherever within a quarter pixel of the aligned position the
//      picture is read (further, up to a pixel, along a direction in which the
//      alignment doubts its shift). Away from hard edges a seed that fails
//      this recheck still counts when a window of 3 x 3 or 2 x 2 pixels
//      around it leaves the band on its side, at every recheck offset, by
//      0.43 (3 x 3) or 0.55 (2 x 2) of the window's seeds summed (a mean over
//      n pixels has 1/sqrt(n) of a pixel's noise): a defect of a few pixels
//      on a soft edge. On a steep soft edge (the seed at least twice that
//      away from edges: noise is a smaller part of it) 0.36 does for the
//      3 x 3 window. Weak deviations alone (noise,
//      misregistration) never make a blob; a thin defect is kept whole.
//      Hard edges: where the template's whole step (the range over two pixels
//      around, at least 24 grey levels) lies between a pixel and its
//      neighbour, an edge that moved by a pixel changes a pixel by that whole
//      step however well the frame is aligned. Within a pixel of such an edge
//      a seed must also lie that far beyond the band taken one pixel further
//      out (R + 1 in step 2, the same allowance): a hard edge moved by a pixel
//      seeds nothing, while the blob of a defect there still reaches over
//      every pixel outside the band itself. Within two pixels of a thin
//      structure there (a pixel wide, bright or dark, at least two pixels of
//      it: what binarising shows in pieces here and there along it) the band
//      is taken two pixels further out. Below the factory default a seed
//      within r pixels of such pieces (and r - 1 of a hard edge) leaves the
//      band taken r pixels out, r growing steadily to 6 at sensitivity 0: a
//      faint line shows its pieces anywhere along it, and the looser the
//      setting, the longer the gaps between the template's pieces it
//      bridges (the blob keeps its pixels as at the default). Elsewhere
//      within a pixel of a hard edge a pixel is a seed also where the template's value lies that far
//      (without the hard edge's share) beyond every value the frame shows
//      within a pixel around it, at every recheck position, and the pixel
//      lies in a square of 2 x 2 deviating pixels: a thin line gone, a narrow
//      gap bridged, a bite through a line, which lie within a pixel of an edge
//      of the other colour and so inside the band one pixel further out.
//      Near hard edges a blob keeps only its pixels within a pixel of those
//      beyond that wider band or seeding so (edges that moved beside a
//      defect do not join it into a long seam).
//      A large counted blob (37 to 288 pixels) away from hard edges keeps
//      only its pixels within a pixel of those that reach their seed at the
//      aligned position, in the pieces so joined that hold the blob's seed
//      or a seed that holds on its own: a defect whose blob runs on into a
//      weak stretch beside it keeps the defect's part, and takes no rim.
//      A small counted blob (up to 36 pixels) also takes in its 8 neighbours
//      that lie beyond half the band's allowance, off the template's edges
//      (envelope step up to 8) and hard edges: the blurred rim of a small
//      defect, so that its blob is as wide as the defect. A tiny one (up to
//      12 pixels: a defect of a few pixels on an edge, where misregistration
//      leaves long crescents instead) takes in its rim on soft edges too.
//      Below the factory default a blob's size is that of its blob at the
//      default (8-connected pixels outside the default's band around it): a
//      looser band shows fewer pixels of a defect, not a smaller defect, so
//      a defect keeps its rim, and its width, from one step to the next.
//      Above it a blob's size is the number of its pixels outside the
//      default's band (the default's blobs it holds): a stricter band shows
//      more pixels of a defect, not a larger one. Such a blob of 37 to 288
//      pixels by either its own area or that size is trimmed as above.
//      On a binarised template (two grey levels) a small counted blob also
//      takes in its 8 neighbours that lie within a pixel of a hard edge or
//      leave their band somewhere within the recheck positions: binarising
//      shows a defect only where it crossed the threshold, its border may lie
//      up to a pixel further out, so a defect 2 pixels wide keeps the width
//      the filter size judges.
//   4. jitter: a blob within 3 pixels of a hard edge (anywhere when the
//      templates take two grey levels only: a binarised picture) that holds
//      no square of 2 x 2 pixels (3 pixels along an axis on which the frame
//      is read between pixels, unless a pixel of it within a pixel of a hard
//      edge holds its seed of step 3 at every recheck position, which no edge
//      moved by a pixel does; 3 x 3 where the alignment doubts a whole pixel),
//      a seam no wider than a pixel and the alignment's doubt, does not
//      count. Hard edges that moved by a pixel here and there and thin
//      structures that a binarised picture shows in pieces make such seams;
//      a defect is wider somewhere. A blob seeded across a hard edge (step 3)
//      is no seam. Along soft edges the rechecked seed of step 3 decides.
//      On a grey template (more than two grey levels) a seam lies on the
//      hard edge: a blob with no pixel within a pixel of one, whose seed
//      held at every recheck position on its own, is no jitter.
//      Below the factory default, on a binarised template, a blob inside a
//      solid disc of the template that ends within two pixels of it, where
//      the frame shows the disc's level only in pieces of its outline all
//      around the blob, does not count either: a faint hole one picture
//      shows filled and the next in pieces. The largest such blob grows
//      steadily to 16 pixels a side at sensitivity 0.
// A pixel of a counted blob inside the training mask is 255 in the map; every
// other pixel is 0. The map shows each blob where the frame shows it: the
// blob is judged in the template's pixels and then moved, whole, by the
// measured motion at the middle of its box (rounded to whole pixels); a blob
// the frame shows beyond the map's side lies along that side.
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
    // (0 ... 3) widens the tolerated misalignment: extraShift + 1 pixels are
    // then tolerated whole, on top of the alignment. Returns false (and holds no model) on bad arguments.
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
    // blobs, when given, receives the bounding box of every counted blob (in
    // the order they were found); boxes of different blobs may overlap.
    bool Match(const cv::Mat& image, cv::Mat& defects, std::vector<cv::Rect>* blobs = nullptr) const;

    // Frees what only AddTemp and Train read (the templates' envelopes and the
    // training mask, ten planes of the region's size); what Match reads stays,
    // so its maps are the same. Afterwards AddTemp and Train return false and
    // change nothing until the next Create. For a model that is trained once
    // and then only matched, as a camera view's regions are between trainings.
    void DropTraining();

    bool IsValid() const;
    void Clear();

private:
    struct Model;
    std::unique_ptr<Model> model;
};
