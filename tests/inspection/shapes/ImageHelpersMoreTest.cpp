#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "inspection/shapes/ImageHelpers.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

struct Rgba { int a, g, b; };

// Compares a buffer of 4-byte pixels with the expected (byte 0, byte 1, byte 2, 0).
void ExpectPixels(const unsigned char* dst, const std::vector<Rgba>& expected, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        const unsigned char* p = dst + 4 * i;
        EXPECT_EQ(p[0], expected[i].a) << what << " pixel " << i;
        EXPECT_EQ(p[1], expected[i].g) << what << " pixel " << i;
        EXPECT_EQ(p[2], expected[i].b) << what << " pixel " << i;
        EXPECT_EQ(p[3], 0) << what << " pixel " << i;
    }
}

// Mosaic rows: even rows G, A, G, A; odd rows B, G, B, G.
const unsigned char kRowGA[4] = {10, 21, 32, 47};
const unsigned char kRowBG[4] = {55, 64, 71, 86};
const unsigned char kRowGA2[4] = {93, 100, 117, 125};

} // namespace

TEST(ImageHelpersColour, GreyFromThreeBytePixels)
{
    struct Case { unsigned char b0, b1, b2, grey; };
    const Case cases[] = {{10, 20, 30, 10}, {255, 0, 1, 255}, {0, 255, 255, 0}, {128, 7, 9, 128}};
    std::vector<unsigned char> src;
    for (const Case& c : cases)
        src.insert(src.end(), {c.b0, c.b1, c.b2});
    std::vector<unsigned char> dst(std::size(cases) + 1, 0xAA);
    Gray24To8(dst.data(), src.data(), 2, 2);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dst[i], cases[i].grey) << i;
    EXPECT_EQ(dst.back(), 0xAA);  // nothing beyond width x height
}

TEST(ImageHelpersColour, PlanesSplitAndJoined)
{
    struct Case { unsigned char b0, b1, b2, b3; };
    const Case cases[] = {{1, 2, 3, 4}, {250, 251, 252, 253}, {0, 0, 0, 255}, {255, 255, 255, 0}, {9, 0, 200, 17},
                          {128, 64, 32, 16}};
    const int n = int(std::size(cases));
    std::vector<unsigned char> pixels;
    for (const Case& c : cases)
        pixels.insert(pixels.end(), {c.b0, c.b1, c.b2, c.b3});

    std::vector<unsigned char> c0(n, 0xAA), c1(n, 0xAA), c2(n, 0xAA);
    ExtractRGBA(c0.data(), c1.data(), c2.data(), pixels.data(), 3, 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(c0[i], cases[i].b0) << i;
        EXPECT_EQ(c1[i], cases[i].b1) << i;
        EXPECT_EQ(c2[i], cases[i].b2) << i;
    }

    // Joined again, byte 3 is 0 whatever the original held.
    std::vector<unsigned char> joined(4 * n, 0xAA);
    GenRGBA(c0.data(), c1.data(), c2.data(), joined.data(), 3, 2);
    std::vector<Rgba> expected;
    for (const Case& c : cases)
        expected.push_back({c.b0, c.b1, c.b2});
    ExpectPixels(joined.data(), expected, "joined");
}

TEST(ImageHelpersBayer, SmallMosaicExactValues)
{
    // 4 x 3: a first row, one interior row, a last row with an even index.
    unsigned char mosaic[12];
    std::memcpy(mosaic, kRowGA, 4);
    std::memcpy(mosaic + 4, kRowBG, 4);
    std::memcpy(mosaic + 8, kRowGA2, 4);
    std::vector<unsigned char> dst(4 * 12, 0xAA);
    Bayer2RGBA(mosaic, dst.data(), 4, 3);
    ExpectPixels(dst.data(),
                 {
                     // row 0: border, B from row 1
                     {21, 10, 55},   // G: A from its single right neighbour
                     {21, 35, 63},   // A: G (10 + 32 + 64 + 1) / 3, B (55 + 71 + 1) / 2
                     {34, 32, 71},   // G: A (21 + 47 + 1) / 2
                     {47, 59, 71},   // A at the end: G (32 + 86 + 1) / 2, B from one diagonal
                     // row 1: interior
                     {61, 56, 55},   // B, first column: G (10 + 93 + 64 + 1) / 3, A (21 + 100 + 1) / 2
                     {61, 64, 63},   // G: B (55 + 71 + 1) / 2, A (21 + 100 + 1) / 2
                     {73, 75, 71},   // B: G (64 + 86 + 32 + 117 + 2) / 4, A (21 + 47 + 100 + 125 + 2) / 4
                     {86, 86, 71},   // G, last column: B from its left neighbour, A (47 + 125 + 1) / 2
                     // row 2: border, even index, B from row 1
                     {100, 93, 55},  // G
                     {100, 91, 63},  // A: G (93 + 117 + 64 + 1) / 3
                     {113, 117, 71}, // G: A (100 + 125 + 1) / 2
                     {125, 102, 71}, // A: G (117 + 86 + 1) / 2
                 },
                 "4 x 3");
}

TEST(ImageHelpersBayer, BorderRows)
{
    // B row (first site B, own colour to byte 2) under or over a G/A row: this is
    // the last row of a mosaic of even height.
    const std::vector<Rgba> bRow = {
        {21, 37, 55},  // B: G (64 + 10 + 1) / 2, A from the single diagonal
        {21, 64, 63},  // G: B (55 + 71 + 1) / 2, A copied from the neighbouring row
        {34, 61, 71},  // B: G (64 + 86 + 32 + 1) / 3, A (21 + 47 + 1) / 2
        {47, 86, 71},  // G at the end: B from its single left neighbour
    };
    unsigned char dst[16];
    std::memset(dst, 0xAA, sizeof dst);
    BorderBayer2RGBA(kRowBG, kRowGA, dst, 4, 0, 0);
    ExpectPixels(dst, bRow, "B row");

    // The flags are independent: a row starting with green whose own colour goes to byte 2.
    std::memset(dst, 0xAA, sizeof dst);
    BorderBayer2RGBA(kRowGA, kRowBG, dst, 4, 1, 0);
    ExpectPixels(dst, {{55, 10, 21}, {63, 35, 21}, {71, 32, 34}, {71, 59, 47}}, "G/B row");

    // Height 2: both rows are border rows, the second one a B row.
    unsigned char mosaic[8];
    std::memcpy(mosaic, kRowGA, 4);
    std::memcpy(mosaic + 4, kRowBG, 4);
    unsigned char both[32];
    Bayer2RGBA(mosaic, both, 4, 2);
    ExpectPixels(both, {{21, 10, 55}, {21, 35, 63}, {34, 32, 71}, {47, 59, 71}}, "height 2, row 0");
    ExpectPixels(both + 16, bRow, "height 2, row 1");
}

TEST(ImageHelpersBayer, UniformMosaicStaysUniform)
{
    const int sizes[][2] = {{3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 7}};
    for (const auto& s : sizes) {
        for (int v : {0, 1, 128, 255}) {
            const int n = s[0] * s[1];
            std::vector<unsigned char> mosaic(n, (unsigned char)v);
            std::vector<unsigned char> dst(4 * n + 4, 0xAA);
            Bayer2RGBA(mosaic.data(), dst.data(), s[0], s[1]);
            for (int i = 0; i < n; ++i) {
                const unsigned char* p = &dst[4 * i];
                ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v && p[3] == 0)
                    << s[0] << "x" << s[1] << " value " << v << " pixel " << i;
            }
            EXPECT_EQ(dst[4 * n], 0xAA) << s[0] << "x" << s[1];  // nothing beyond the frame
        }
    }
}

TEST(ImageHelpersBayer, TooSmallWritesNothing)
{
    const unsigned char mosaic[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Bayer2RGBA needs 3 x 2 sites, a border row 2 sites.
    const int sizes[][3] = {{2, 4, 1}, {3, 1, 0}, {1, 1, -1}, {0, 0, 0}, {-3, 2, 1}};
    for (const auto& s : sizes) {
        unsigned char dst[64];
        std::memset(dst, 0xAA, sizeof dst);
        Bayer2RGBA(mosaic, dst, s[0], s[1]);
        BorderBayer2RGBA(mosaic, mosaic + 4, dst, s[2], 1, 1);
        for (unsigned char b : dst)
            ASSERT_EQ(b, 0xAA) << s[0] << "x" << s[1] << ", border " << s[2];
    }
}

TEST(ImageHelpersTools, GreyTableWrittenAsSource)
{
    TempProgramFolder folder(false);
    ASSERT_TRUE(folder.writeFile("a.c", QByteArray(20000, 'x')));  // replaced, not appended to

    ASSERT_TRUE(GenRGB2Gray());
    const QByteArray text = folder.readFile("a.c");

    QByteArray expected("int gaRGB2Gray[] = {");
    for (int i = 0; i < 3 * 256; ++i) {
        if (i % 8 == 0)
            expected += "\n    ";
        expected += QByteArray::number(gaRGB2Gray[i]) + ", ";
    }
    expected += "\n};";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.startsWith("int gaRGB2Gray[] = {\n    0, 306, 612, 918, 1224, 1530, 1837, 2143, \n    2449, "));
    EXPECT_TRUE(text.contains("77768, 78074, \n    0, 601, "));
    EXPECT_TRUE(text.endsWith("29534, 29650, 29767, \n};"));

    // A folder where the file cannot be written reports the failure.
    QFile::remove(folder.file("a.c"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("a.c"));
    EXPECT_FALSE(GenRGB2Gray());
}

TEST(ImageHelpersTools, ThresholdChangesNothing)
{
    cv::Mat a(4, 5, CV_8UC1, cv::Scalar(40)), b(4, 5, CV_8UC1, cv::Scalar(200)), out(4, 5, CV_8UC1, cv::Scalar(7));
    const cv::Mat out0 = out.clone();
    uchar* outData = out.data;
    Threshold(a, b, out, 100, 150);
    EXPECT_EQ(out.data, outData);
    EXPECT_EQ(cv::countNonZero(out != out0), 0);
    EXPECT_EQ(cv::countNonZero(a != 40), 0);
    EXPECT_EQ(cv::countNonZero(b != 200), 0);
}
