// The recent NG pictures of a view: kept packed, given back to the byte.

#include <gtest/gtest.h>

#ifdef __SANITIZE_ADDRESS__
// the address sanitizer's runtime (GCC installs no header for it)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "inspection/view/NgHistory.h"
#include "tests/support/EventWait.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 200;

std::vector<unsigned char> Picture(int bytesPerPixel, uint64_t seed)
{
    // a shaded picture with noise: packs, but not to nothing
    cv::Mat m(kH, kW * bytesPerPixel, CV_8UC1);
    cv::RNG rng(seed);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * bytesPerPixel; ++x)
            m.at<uchar>(y, x) = cv::saturate_cast<uchar>(60 + (x + y) / 8 + rng.gaussian(2.0));
    return std::vector<unsigned char>(m.datastart, m.dataend);
}

// Bytes the process holds from the heap (the sanitizer's heap in a sanitizer build).
size_t HeapInUse()
{
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

} // namespace

TEST(NgHistory, PicturesComeBackToTheByteGreyAndColour)
{
    for (const int bpp : {1, 4}) {
        NgHistory h;
        h.Reset(2, kW, kH, bpp);
        const std::vector<unsigned char> a = Picture(bpp, 1), b = Picture(bpp, 2), c = Picture(bpp, 3);
        h.Store(0, 0, a.data());
        h.Store(1, 2, b.data());
        std::vector<unsigned char> out(a.size(), 7);
        // read before and after the packing: the same bytes
        EXPECT_TRUE(h.CopyTo(0, 0, out.data()));
        EXPECT_EQ(out, a) << bpp;
        h.Settle();
        EXPECT_LT(h.Bytes(), 2 * a.size()) << "packed " << bpp;
        std::fill(out.begin(), out.end(), 7);
        EXPECT_TRUE(h.CopyTo(1, 2, out.data()));
        EXPECT_EQ(out, b) << bpp;
        // a newer picture takes the slot
        h.Store(0, 0, c.data());
        h.Settle();
        EXPECT_TRUE(h.CopyTo(0, 0, out.data()));
        EXPECT_EQ(out, c) << bpp;
    }
}

TEST(NgHistory, EmptySlotsReadBlackAndOutOfRangeIsRefused)
{
    NgHistory h;
    h.Reset(2, kW, kH, 1);
    const std::vector<unsigned char> a = Picture(1, 4);
    std::vector<unsigned char> out(a.size(), 7);
    EXPECT_FALSE(h.Holds(0, 1));
    EXPECT_FALSE(h.CopyTo(0, 1, out.data()));
    EXPECT_EQ(out, std::vector<unsigned char>(a.size(), 0)) << "a slot without a picture is black";

    std::fill(out.begin(), out.end(), 7);
    for (const auto& at : {std::pair<int, int>{2, 0}, {-1, 0}, {0, kRecentNG}, {0, -1}}) {
        h.Store(at.first, at.second, a.data());
        EXPECT_FALSE(h.Holds(at.first, at.second));
        EXPECT_FALSE(h.CopyTo(at.first, at.second, out.data()));
    }
    EXPECT_EQ(out, std::vector<unsigned char>(a.size(), 7)) << "nothing written out of range";
    EXPECT_EQ(h.Bytes(), 0u);
    EXPECT_EQ(h.Steps(), 2);

    // Reset empties the history
    h.Store(1, 1, a.data());
    EXPECT_TRUE(h.Holds(1, 1));
    h.Reset(1, kW, kH, 1);
    EXPECT_FALSE(h.Holds(0, 1));
    EXPECT_EQ(h.Steps(), 1);
    h.Settle();
}

TEST(NgHistory, HistoryClosedWhilePackingLeavesNothingBehind)
{
    const std::vector<unsigned char> a = Picture(1, 5);
    {
        // the packer's thread and what the first packing makes once
        NgHistory warm;
        warm.Reset(1, kW, kH, 1);
        warm.Store(0, 0, a.data());
        warm.Settle();
    }
    const size_t before = HeapInUse();
    {
        NgHistory h;
        h.Reset(1, kW, kH, 1);
        for (int k = 0; k < kRecentNG; ++k)
            h.Store(0, k, a.data());
    }   // closed while its copies wait for the packer
    NgHistory other;
    other.Settle();
    // Neither the copies, their packed bytes nor the packer's working memory
    // (over a hundred kilobytes) outlive the closed history. (The sanitizer's
    // count of a thread's frees may come a little after the thread is done.)
    EXPECT_TRUE(testsupport::waitUntil([&] { return HeapInUse() < before + 16 * 1024; }, 10000))
        << "before " << before << ", now " << HeapInUse();
}
