/*
 * Checks colour conversions, image shifts and turns, tolerance tests and screen clamps on small
 * inputs whose results can be worked out by hand. Pixel builds 4-byte pixels from bytes in memory
 * order, Ramp makes a grey image whose values reveal where a pixel came from, and Same compares
 * two single-channel images. Many output buffers start with a filler value, so that a byte the
 * helper leaves alone, or one it should have left alone, shows up. The clamp tests first set up a
 * 1024 x 768 screen, because their expected limits follow from that size.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "inspection/shapes/ImageHelpers.h"
#include "tests/inspection/shapes/ShapesScreen.h"

namespace {

// A 4-byte pixel from its bytes in memory order.
int Pixel(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3 = 0)
{
    // Copying the bytes instead of shifting them keeps b0 first in memory on a machine of either
    // byte order.
    int v;
    const unsigned char bytes[4] = {b0, b1, b2, b3};
    std::memcpy(&v, bytes, 4);
    return v;
}

// Counting starts at 1, so a small ramp holds no 0 and a zero-filled pixel can't be taken for a
// moved one: 6 x 7 gives 1 to 42. Larger ramps wrap at 256, so 40 x 60 does contain zeros and
// repeated values.
cv::Mat Ramp(int rows, int cols)
{
    cv::Mat m(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<uchar>(y, x) = uchar(1 + y * cols + x);
    return m;
}

// Size and type are tested first because a != b needs matching matrices. countNonZero accepts one
// channel only, so colour images can't be compared with this.
bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

} // namespace

TEST(ImageHelpersTable, GreyWeightsAreTruncatedFixedPoint)
{
    // One block of 256 entries per weight: red at 0, green at 256, blue at 512. Truncation shows
    // in the last red entry: 255 * 0.299 * 1024 = 78074.88 is stored as 78074, where rounding
    // would give 78075.
    const double weights[3] = {0.299, 0.587, 0.114};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(gaRGB2Gray[k * 256 + i], int(i * weights[k] * 1024)) << k << " " << i;
    EXPECT_EQ(gaRGB2Gray[1], 306);
    EXPECT_EQ(gaRGB2Gray[2], 612);
    EXPECT_EQ(gaRGB2Gray[3], 918);
    EXPECT_EQ(gaRGB2Gray[255], 78074);
    EXPECT_EQ(gaRGB2Gray[511], 153277);
    EXPECT_EQ(gaRGB2Gray[767], 29767);
}

TEST(ImageHelpersColour, GreyOfFourBytePixels)
{
    struct Case { unsigned char r, g, b; int grey; };
    // The three table entries are added and divided by 1024, dropping the remainder. White: 78074
    // + 153277 + 29767 = 261118, and 261118 / 1024 = 254.99, so 254.
    const Case cases[] = {
        {255, 255, 255, 254},  // each weight truncated: white does not reach 255
        {0, 0, 0, 0},
        {255, 0, 0, 76},       // byte 0 is red
        {0, 0, 255, 29},       // byte 2 is blue
        {0, 255, 0, 149},
        {10, 20, 30, 18},      // (3061 + 12021 + 3502) / 1024
    };
    // RGB2Gray reads red from byte 0; a camera frame holds blue, green, red.
    std::vector<int> rgb, frame;
    for (const Case& c : cases) {
        rgb.push_back(Pixel(c.r, c.g, c.b, 77));  // byte 3 is ignored
        // The same colour with bytes 0 and 2 exchanged, so both functions must arrive at the same
        // grey.
        frame.push_back(Pixel(c.b, c.g, c.r, 77));
    }
    std::vector<unsigned char> dst(rgb.size(), 0xAA), frameDst(frame.size(), 0xAA);
    RGB2Gray(dst.data(), rgb.data(), int(rgb.size()), 1);
    RGBA2Gray(frameDst.data(), frame.data(), int(frame.size()), 1);
    for (size_t i = 0; i < rgb.size(); ++i) {
        EXPECT_EQ(dst[i], cases[i].grey) << i;
        EXPECT_EQ(frameDst[i], cases[i].grey) << i;
    }
}

// Pure colours in a camera's colour frame (cv::Mat BGRA, fourth byte 0), as the
// drivers deliver them: the grey weights and the hue of the colour itself.
TEST(ImageHelpersColour, PureColoursOfACameraFrame)
{
    struct Case { const char* colour; cv::Scalar bgra; int grey, hue; };
    // The hue circle is mapped to a byte as angle * 255 / 360, truncated: green 120 degrees gives
    // 85, blue 240 gives 170, yellow 60 gives 42.5 and so 42.
    const Case cases[] = {
        {"red", {0, 0, 255, 0}, 76, 0},
        {"green", {0, 255, 0, 0}, 149, 85},
        {"blue", {255, 0, 0, 0}, 29, 170},
        {"yellow", {0, 255, 255, 0}, 225, 42},
    };
    for (const Case& c : cases) {
        // cv::Mat takes rows before columns, while the helpers take width before height: 3, 5 here
        // becomes 5, 3 in the calls below. A freshly allocated matrix has no gaps between its
        // rows, so its data can be passed as a plain pixel array.
        const cv::Mat frame(3, 5, CV_8UC4, c.bgra);
        cv::Mat grey(3, 5, CV_8UC1, cv::Scalar(0xAA)), hue(3, 5, CV_8UC1, cv::Scalar(0xAA));
        RGBA2Gray(grey.data, reinterpret_cast<const int*>(frame.data), 5, 3);
        RGBA2Hue(hue.data, reinterpret_cast<const int*>(frame.data), 5, 3);
        EXPECT_EQ(cv::countNonZero(grey != c.grey), 0) << c.colour << " grey " << int(grey.at<uchar>(0, 0));
        EXPECT_EQ(cv::countNonZero(hue != c.hue), 0) << c.colour << " hue " << int(hue.at<uchar>(0, 0));
    }
}

TEST(ImageHelpersColour, HueByte)
{
    struct Case { unsigned char r, g, b; int hue; };
    // Greys have no hue and give 0. {255, 0, 1} lies just below the full circle: 359.76 degrees *
    // 255 / 360 = 254.8, so 254 and not a wrap to 0. {255, 128, 0} is 30.1 degrees, which gives
    // 21.3 and so 21.
    const Case cases[] = {
        {0, 0, 0, 0},     {7, 7, 7, 0},       {255, 255, 255, 0},
        {255, 0, 0, 0},   {0, 255, 0, 85},    {0, 0, 255, 170},
        {255, 0, 1, 254}, {255, 128, 0, 21},  {128, 0, 255, 191},
        {255, 255, 0, 42}, {0, 255, 255, 127}, {255, 0, 255, 212},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RGB2HueByte(c.r, c.g, c.b), c.hue) << int(c.r) << "," << int(c.g) << "," << int(c.b);

    // The frame form reads blue from byte 0 and red from byte 2.
    const int src[3] = {Pixel(0, 0, 255), Pixel(255, 0, 0), Pixel(0, 255, 0)};
    // The start value 1 is none of the three expected hues, so an unwritten pixel fails.
    unsigned char dst[3] = {1, 1, 1};
    RGBA2Hue(dst, src, 3, 1);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 170);
    EXPECT_EQ(dst[2], 85);
}

TEST(ImageHelpersColour, FrameHueEqualsPixelHueForEveryColour)
{
    // The frame conversion is a separate, vectorised path; it must give the
    // pixel rule's byte for all 2^24 colours.
    std::vector<int> src(65536);
    std::vector<unsigned char> dst(65536);
    for (int r = 0; r < 256; ++r) {
        // One pass holds a single red value with every pair of blue (low 8 bits of i) and green
        // (high 8 bits). Byte 3 changes along with i, so a conversion that let it influence the
        // hue would fail as well.
        for (int i = 0; i < 65536; ++i)
            src[i] = Pixel(uchar(i & 255), uchar(i >> 8), uchar(r), uchar(i));
        RGBA2Hue(dst.data(), src.data(), 256, 256);
        // ASSERT leaves the test at the first wrong colour; EXPECT could print millions of
        // failures here.
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(dst[i], RGB2HueByte(uchar(r), uchar(i >> 8), uchar(i & 255))) << r << "," << (i >> 8) << "," << (i & 255);
    }
}

TEST(ImageHelpersColour, GreyToFourBytes)
{
    const unsigned char src[4] = {0, 1, 128, 255};
    using Convert = void (*)(const unsigned char*, int*, int, int);
    // Both names must behave alike, so one loop body checks them through a common function pointer
    // type.
    for (Convert convert : {Convert(Gray2RGBA), Convert(Gray2RGB)}) {
        // -1 sets all four bytes to 0xFF, so the 0 expected in byte 3 has to be written by the
        // conversion.
        int dst[4] = {-1, -1, -1, -1};
        convert(src, dst, 2, 2);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dst);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bytes[4 * i + 0], src[i]);
            EXPECT_EQ(bytes[4 * i + 1], src[i]);
            EXPECT_EQ(bytes[4 * i + 2], src[i]);
            EXPECT_EQ(bytes[4 * i + 3], 0);
        }
        // 128 * 0x010101 = 0x00808080: the same pixel read as an int, with the zero byte on top on
        // a little-endian machine.
        EXPECT_EQ(dst[2], 128 * 0x010101);
    }
}

TEST(ImageHelpersColour, ThreeBytesReversedIntoFour)
{
    // Two rows of one pixel each. The second row starts directly at byte 3, so the source rows are
    // packed without padding to a multiple of 4.
    const unsigned char src[6] = {10, 20, 30, 40, 50, 60};
    unsigned char dst[8];
    std::memset(dst, 0xAA, sizeof dst);
    RGB2RGBA(dst, src, 1, 2);
    const unsigned char expected[8] = {30, 20, 10, 0, 60, 50, 40, 0};
    EXPECT_EQ(0, std::memcmp(dst, expected, 8));
}

TEST(ImageHelpersColour, EmptySizesWriteNothing)
{
    const int src[4] = {Pixel(1, 2, 3), Pixel(4, 5, 6), 0, 0};
    const unsigned char grey[4] = {9, 9, 9, 9};
    // A zero or negative width or height must end each conversion before its first write.
    const int sizes[][2] = {{0, 2}, {2, 0}, {-1, 2}, {2, -3}};
    for (const auto& s : sizes) {
        unsigned char bytes[16];
        int words[4];
        std::memset(bytes, 0xAA, sizeof bytes);
        std::memset(words, 0xAA, sizeof words);
        const unsigned char* srcBytes = reinterpret_cast<const unsigned char*>(src);
        RGB2Gray(bytes, src, s[0], s[1]);
        RGBA2Gray(bytes, src, s[0], s[1]);
        RGBA2Hue(bytes, src, s[0], s[1]);
        RGB2RGBA(bytes, srcBytes, s[0], s[1]);
        Gray24To8(bytes, srcBytes, s[0], s[1]);
        // The three planes lie 4 bytes apart in the same 16-byte buffer, so the one check loop
        // below covers them all.
        ExtractRGBA(bytes, bytes + 4, bytes + 8, srcBytes, s[0], s[1]);
        GenRGBA(grey, grey, grey, bytes, s[0], s[1]);
        Bayer2RGBA(grey, bytes, s[0], s[1]);
        Gray2RGBA(grey, words, s[0], s[1]);
        Gray2RGB(grey, words, s[0], s[1]);
        for (unsigned char b : bytes)
            EXPECT_EQ(b, 0xAA);
        for (int w : words)
            EXPECT_EQ(w, int(0xAAAAAAAA));
    }
}

TEST(ImageHelpersColour, WrappedPictureKeepsRedAndBlue)
{
    const int pixels[2] = {Pixel(200, 10, 20), Pixel(1, 2, 250)};
    // The image refers to the pixels array itself, so that array has to outlive it.
    const QImage image = WrapRGBA(pixels, 2, 1);
    ASSERT_EQ(image.format(), QImage::Format_RGBX8888);
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(pixels));  // not copied
    const QRgb first = image.pixel(0, 0);
    EXPECT_EQ(qRed(first), 200);
    EXPECT_EQ(qGreen(first), 10);
    EXPECT_EQ(qBlue(first), 20);
    // Shown through the usual 32-bit format or drawn, red stays red.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32).pixel(1, 0), qRgb(1, 2, 250));
    QImage screen(2, 1, QImage::Format_RGB32);
    screen.fill(Qt::black);
    // The temporary painter is destroyed at the end of this statement, so drawing has finished
    // before the pixel is read.
    QPainter(&screen).drawImage(0, 0, image);
    EXPECT_EQ(screen.pixel(0, 0), qRgb(200, 10, 20));
}

TEST(ImageHelpersGeometry, MoveImageShiftsAndZeroFills)
{
    const cv::Mat src = Ramp(6, 7);
    // Filled with 99, so the uncovered border must really be set to 0 and not just skipped.
    cv::Mat dst(6, 7, CV_8UC1, cv::Scalar(99));
    MoveImage(src, dst, 3, -2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            // The pixel at (x, y) comes from (x - 3, y + 2). With this shift sx can't pass the
            // right edge and sy can't fall below 0, so two bounds are enough in the next line.
            const int sy = y + 2, sx = x - 3;
            const int expected = (sx >= 0 && sy < 6) ? src.at<uchar>(sy, sx) : 0;
            EXPECT_EQ(dst.at<uchar>(y, x), expected) << y << "," << x;
        }
    // Fixes the direction without the loop's formula: a positive dx moves right and a negative dy
    // moves up, so row 2, column 0 (value 15) lands in row 0, column 3.
    EXPECT_EQ(dst.at<uchar>(0, 3), src.at<uchar>(2, 0));

    // A shift by the full width or height, or more, leaves no overlap and the result is all zero.
    // -2147483647 can still be negated as an int, but adding the width to its magnitude would
    // overflow.
    const int shifts[][2] = {{7, 0}, {-7, 0}, {0, 6}, {0, -6}, {100, -100}, {-2147483647, 0}};
    for (const auto& s : shifts) {
        MoveImage(src, dst, s[0], s[1]);
        EXPECT_EQ(cv::countNonZero(dst), 0) << s[0] << "," << s[1];
    }
}

TEST(ImageHelpersGeometry, MoveImageIntoItsOwnBufferAndWholePixels)
{
    const cv::Mat ramp = Ramp(5, 5);
    cv::Mat expected(5, 5, CV_8UC1);
    MoveImage(ramp, expected, -1, 2);

    cv::Mat same = ramp.clone();
    // Source and destination share one buffer here. Copying in the wrong order would overwrite
    // pixels before they are read, so the result is compared with a move into a separate image.
    MoveImage(same, same, -1, 2);
    EXPECT_TRUE(Same(same, expected));

    // A colour image moves whole pixels, not just their first byte.
    cv::Mat colour(3, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    // Starts empty, so MoveImage has to give it the size and type of the source.
    cv::Mat moved;
    MoveImage(colour, moved, 1, 0);
    ASSERT_EQ(moved.type(), CV_8UC3);
    EXPECT_EQ(moved.at<cv::Vec3b>(1, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(moved.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
}

TEST(ImageHelpersGeometry, TransformImage)
{
    const cv::Mat src = Ramp(40, 60);
    cv::Mat dst;
    // No shift and no turn must return the exact input, with no smoothing from resampling.
    TransformImage(src, dst, cv::Point(0, 0), cv::Point(30, 20), 0.0);
    EXPECT_TRUE(Same(dst, src));

    // Shift alone inside the frame matches MoveImage.
    cv::Mat moved(src.size(), src.type());
    MoveImage(src, moved, 4, -3);
    TransformImage(src, dst, cv::Point(4, -3), cv::Point(30, 20), 0.0);
    EXPECT_TRUE(Same(dst, moved));

    // A quarter turn counter-clockwise on screen: right of the centre goes above it.
    cv::Mat dot(41, 61, CV_8UC1, cv::Scalar(0));
    // at() takes row before column: the dot is at x = 40, y = 20, which is 10 to the right of the
    // centre (30, 20). It must end 10 above it, at x = 30, y = 10, and stay a single pixel of full
    // value.
    dot.at<uchar>(20, 40) = 255;
    TransformImage(dot, dst, cv::Point(0, 0), cv::Point(30, 20), 90.0);
    ASSERT_EQ(dst.size(), dot.size());
    EXPECT_EQ(dst.at<uchar>(10, 30), 255);
    EXPECT_EQ(cv::countNonZero(dst), 1);

    // Content shifted beyond the frame is kept by the padding and turned back in.
    dot.setTo(0);
    dot.at<uchar>(20, 5) = 255;
    // The shift comes first: x = 5 becomes -5, outside the frame, and the half turn about x = 20
    // brings it to 45. Turning first would end at 35 - 10 = 25.
    TransformImage(dot, dst, cv::Point(-10, 0), cv::Point(20, 20), 180.0);
    EXPECT_EQ(dst.at<uchar>(20, 45), 255);
    EXPECT_EQ(cv::countNonZero(dst), 1);
}

TEST(ImageHelpersTolerance, ClampedStrictTolerances)
{
    struct Case { int diff, tol; bool around; };
    // The tolerance is limited to 3..50 and the difference must be strictly smaller. Tolerance 1
    // counts as 3, so 2 passes and 3 fails; 100 counts as 50, so 49 passes and 50 fails.
    const Case cases[] = {
        {2, 1, true}, {3, 1, false},  // raised to 3
        {2, 3, true}, {3, 3, false},
        {19, 20, true}, {20, 20, false},
        {49, 100, true}, {50, 100, false},  // lowered to 50
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointAround(QPoint(100, 100), QPoint(100 + c.diff, 100), c.tol), c.around) << c.diff << " " << c.tol;
        EXPECT_EQ(PointAround(QPoint(100, 100), QPoint(100, 100 - c.diff), c.tol), c.around) << c.diff << " " << c.tol;
        EXPECT_EQ(LineAround(100, 100 - c.diff, c.tol), c.around) << c.diff << " " << c.tol;
    }
    // The x difference 2 is within tolerance but the y difference 3 is not, and one matching axis
    // isn't enough.
    EXPECT_FALSE(PointAround(QPoint(0, 0), QPoint(2, 3), 3));

    // Six-argument form: lo <= c <= hi, both ends included.
    EXPECT_FALSE(LineAround(10, 11, 9, 10, 20, 5));
    EXPECT_TRUE(LineAround(10, 11, 10, 10, 20, 5));
    EXPECT_TRUE(LineAround(10, 11, 20, 10, 20, 5));
    EXPECT_FALSE(LineAround(10, 11, 21, 10, 20, 5));
    // 15 lies inside 10..20, but the distance 15 - 10 = 5 isn't below the tolerance 5.
    EXPECT_FALSE(LineAround(10, 15, 15, 10, 20, 5));
}

TEST(ImageHelpersClamp, SingleValues)
{
    ScreenSize screen(1024, 768);
    struct Case { int v, horizontal, expected; };
    // Values are kept 3 away from both ends of the screen: 3..1021 for width 1024 when horizontal
    // is 1, and 3..765 for height 768 when it is 0.
    const Case cases[] = {
        {-40, 1, 3}, {2, 1, 3}, {3, 1, 3}, {500, 1, 500}, {1021, 1, 1021}, {1022, 1, 1021}, {5000, 1, 1021},
        {2, 0, 3}, {765, 0, 765}, {766, 0, 765}, {1000, 0, 765},
    };
    for (const Case& c : cases) {
        int v = c.v;
        CheckInRange(&v, c.horizontal);
        EXPECT_EQ(v, c.expected) << c.v << " " << c.horizontal;
        v = c.v;
        // The longer overload must give the same result; its two extra arguments have no
        // influence.
        CheckInRange(&v, c.horizontal, 123, 456);
        EXPECT_EQ(v, c.expected) << c.v << " " << c.horizontal;
    }
}

TEST(ImageHelpersClamp, Rectangles)
{
    ScreenSize screen(1024, 768);
    struct Case { QRect in; bool keepSize; QRect out; };
    const auto R = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    // With keepSize the rectangle is moved as a whole: right 1030 exceeds 1021 by 9, so left goes
    // from 1000 to 991 too. If it is too wide to fit, the right limit wins: 2000 moves to 1021 and
    // left ends at -979. Without keepSize each edge is clamped on its own, so the size may shrink.
    const Case cases[] = {
        {R(0, 10, 50, 60), true, R(3, 10, 53, 60)},
        {R(100, -5, 200, 40), true, R(100, 3, 200, 48)},
        {R(1000, 700, 1030, 770), true, R(991, 695, 1021, 765)},
        {R(50, 60, 0, 10), true, R(3, 10, 53, 60)},               // ordered first
        {R(0, 100, 2000, 200), true, R(-979, 100, 1021, 200)},   // wider than the screen
        {R(900, 10, 100, 20), false, R(100, 10, 900, 20)},
        {R(1100, 10, 1200, 20), false, R(1021, 10, 1021, 20)},    // collapses onto the edge
        {R(-5, 2, 1022, 766), false, R(3, 3, 1021, 765)},
        {R(10, 10, 20, 20), false, R(10, 10, 20, 20)},
    };
    for (const Case& c : cases) {
        QRect r = c.in;
        CheckInRange(&r, c.keepSize);
        EXPECT_EQ(r, c.out) << c.in.left() << "," << c.in.top() << " keep " << c.keepSize;
        r = c.in;
        CheckInRange(&r, 7, 8, c.keepSize);
        EXPECT_EQ(r, c.out);
    }
}
