// Packed pictures come back to the byte, whatever the picture holds.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "inspection/view/PackedPicture.h"
#include "tools/fixtures/Scenes.h"

namespace {

struct Picture
{
    std::string name;
    int width, height, bytesPerPixel;
    std::vector<unsigned char> bytes;
};

// Builds width x height x bytesPerPixel bytes from value(x, y, byte of the pixel).
template <class F>
Picture Make(const std::string& name, int w, int h, int bpp, F value)
{
    Picture p{name, w, h, bpp, std::vector<unsigned char>(size_t(w) * size_t(h) * size_t(bpp))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c)
                p.bytes[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp) + size_t(c)] =
                    static_cast<unsigned char>(value(x, y, c));
    return p;
}

// A camera picture of a mould with its part and sensor noise of sigma grey levels.
Picture Camera(const std::string& name, int w, int h, double sigma, uint64_t seed)
{
    cv::Mat scene = scenes::PartPicture(cv::Size(w, h), seed);
    cv::RNG rng(seed);
    if (sigma > 0)
        scene = scenes::Noisy(scene, sigma, rng);
    return Picture{name, w, h, 1, std::vector<unsigned char>(scene.datastart, scene.dataend)};
}

std::vector<Picture> Pictures()
{
    cv::RNG rng(46);
    std::vector<Picture> all;
    all.push_back(Camera("noisy camera picture", 331, 203, 3.0, 1));
    all.push_back(Camera("clean camera picture", 331, 203, 0.0, 2));
    all.push_back(Make("black", 64, 40, 1, [](int, int, int) { return 0; }));
    all.push_back(Make("white", 64, 40, 1, [](int, int, int) { return 255; }));
    // the largest steps: every prediction wraps around
    all.push_back(Make("checkerboard 0/255", 37, 29, 1, [](int x, int y, int) { return ((x + y) & 1) ? 255 : 0; }));
    all.push_back(Make("stripes 0/255 every 2", 40, 33, 1, [](int x, int, int) { return (x / 2) & 1 ? 255 : 0; }));
    all.push_back(Make("uniform random bytes", 50, 35, 1, [&](int, int, int) { return rng.uniform(0, 256); }));
    all.push_back(Make("one pixel", 1, 1, 1, [](int, int, int) { return 77; }));
    all.push_back(Make("one row", 97, 1, 1, [](int x, int, int) { return x * 5; }));
    all.push_back(Make("one column", 1, 53, 1, [](int, int y, int) { return 250 - y; }));
    all.push_back(Make("two columns, 17 rows (a band and a bit)", 2, 17, 1, [&](int, int, int) { return rng.uniform(0, 256); }));
    all.push_back(Make("colour, noisy, fourth byte 0", 71, 45, 4, [&](int x, int y, int c) {
        return c == 3 ? 0 : std::clamp(40 * c + x + y + int(rng.gaussian(3.0)), 0, 255);
    }));
    all.push_back(Make("colour, random", 23, 19, 4, [&](int, int, int) { return rng.uniform(0, 256); }));
    all.push_back(Make("colour, one pixel", 1, 1, 4, [](int, int, int c) { return 60 * c + 3; }));
    return all;
}

} // namespace

TEST(PackedPicture, EveryPictureComesBackToTheByte)
{
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        std::vector<unsigned char> packed;
        ASSERT_TRUE(PackedPicture::Pack(p.bytes.data(), p.width, p.height, p.bytesPerPixel, packed));
        std::vector<unsigned char> back(p.bytes.size(), 0x5A);
        ASSERT_TRUE(PackedPicture::Unpack(packed, p.width, p.height, p.bytesPerPixel, back.data()));
        EXPECT_EQ(back, p.bytes);
    }
}

TEST(PackedPicture, NoisyCameraPicturesKeepAboutHalfTheirSize)
{
    // sensor noise of 2-3 grey levels leaves some 3.5-4 bits a pixel to keep;
    // a clean picture keeps much less
    struct Case
    {
        double sigma;
        double most;   // packed / raw
    };
    for (const Case& c : {Case{0.0, 0.40}, Case{2.0, 0.52}, Case{3.0, 0.58}}) {
        const Picture p = Camera("camera", 640, 480, c.sigma, 7);
        std::vector<unsigned char> packed;
        ASSERT_TRUE(PackedPicture::Pack(p.bytes.data(), p.width, p.height, 1, packed));
        EXPECT_LT(double(packed.size()) / double(p.bytes.size()), c.most) << c.sigma;
    }
}

TEST(PackedPicture, APictureOfAnotherSizeOrKindIsRefusedAndDstUntouched)
{
    const Picture p = Camera("camera", 64, 48, 3.0, 3);
    std::vector<unsigned char> packed;
    ASSERT_TRUE(PackedPicture::Pack(p.bytes.data(), 64, 48, 1, packed));
    struct Case
    {
        int w, h, bpp;
    };
    std::vector<unsigned char> dst(64 * 48 * 4, 0x5A);
    for (const Case& c : {Case{63, 48, 1}, Case{64, 47, 1}, Case{16, 48, 4}, Case{64, 48, 3}, Case{0, 48, 1}})
        EXPECT_FALSE(PackedPicture::Unpack(packed, c.w, c.h, c.bpp, dst.data())) << c.w << " " << c.h << " " << c.bpp;
    EXPECT_EQ(dst, std::vector<unsigned char>(dst.size(), 0x5A));

    // cut short or empty: refused
    std::vector<unsigned char> cut(packed.begin(), packed.begin() + long(packed.size() / 2));
    EXPECT_FALSE(PackedPicture::Unpack(cut, 64, 48, 1, dst.data()));
    EXPECT_FALSE(PackedPicture::Unpack({}, 64, 48, 1, dst.data()));
    // nothing to pack
    EXPECT_FALSE(PackedPicture::Pack(nullptr, 64, 48, 1, packed));
    EXPECT_TRUE(packed.empty());
    EXPECT_FALSE(PackedPicture::Pack(p.bytes.data(), 64, 48, 2, packed));
}
