/*
 * Pixel and coordinate routines behind the region shapes: shifting and rotating images, hit
 * tolerances, clamping to the display, colour conversion and Bayer demosaicing. The functions keep
 * no state between calls; the clamping reads the display size from gShowW and gShowH, and the grey
 * conversions share one lookup table. Raw pixel buffers are taken as packed, with no padding
 * between rows, and the caller must size them for width x height pixels. Null buffers or sizes
 * that are not positive make the conversions return without writing.
 */
#include "inspection/shapes/ImageHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "app/Globals.h"

// Fixed-point weights scaled by 1024, in three blocks of 256 that the grey conversions reach at
// offsets 0, 256 and 512, so the block order matters. Since each entry is truncated, white sums to
// 78074 + 153277 + 29767 = 261118, which gives grey 254 and not 255.
const int gaRGB2Gray[3 * 256] = {
    // red: trunc(i * 0.299 * 1024)
    0, 306, 612, 918, 1224, 1530, 1837, 2143,
    2449, 2755, 3061, 3367, 3674, 3980, 4286, 4592,
    4898, 5204, 5511, 5817, 6123, 6429, 6735, 7042,
    7348, 7654, 7960, 8266, 8572, 8879, 9185, 9491,
    9797, 10103, 10409, 10716, 11022, 11328, 11634, 11940,
    12247, 12553, 12859, 13165, 13471, 13777, 14084, 14390,
    14696, 15002, 15308, 15614, 15921, 16227, 16533, 16839,
    17145, 17452, 17758, 18064, 18370, 18676, 18982, 19289,
    19595, 19901, 20207, 20513, 20819, 21126, 21432, 21738,
    22044, 22350, 22657, 22963, 23269, 23575, 23881, 24187,
    24494, 24800, 25106, 25412, 25718, 26024, 26331, 26637,
    26943, 27249, 27555, 27862, 28168, 28474, 28780, 29086,
    29392, 29699, 30005, 30311, 30617, 30923, 31229, 31536,
    31842, 32148, 32454, 32760, 33067, 33373, 33679, 33985,
    34291, 34597, 34904, 35210, 35516, 35822, 36128, 36434,
    36741, 37047, 37353, 37659, 37965, 38272, 38578, 38884,
    39190, 39496, 39802, 40109, 40415, 40721, 41027, 41333,
    41639, 41946, 42252, 42558, 42864, 43170, 43476, 43783,
    44089, 44395, 44701, 45007, 45314, 45620, 45926, 46232,
    46538, 46844, 47151, 47457, 47763, 48069, 48375, 48681,
    48988, 49294, 49600, 49906, 50212, 50519, 50825, 51131,
    51437, 51743, 52049, 52356, 52662, 52968, 53274, 53580,
    53886, 54193, 54499, 54805, 55111, 55417, 55724, 56030,
    56336, 56642, 56948, 57254, 57561, 57867, 58173, 58479,
    58785, 59091, 59398, 59704, 60010, 60316, 60622, 60929,
    61235, 61541, 61847, 62153, 62459, 62766, 63072, 63378,
    63684, 63990, 64296, 64603, 64909, 65215, 65521, 65827,
    66134, 66440, 66746, 67052, 67358, 67664, 67971, 68277,
    68583, 68889, 69195, 69501, 69808, 70114, 70420, 70726,
    71032, 71339, 71645, 71951, 72257, 72563, 72869, 73176,
    73482, 73788, 74094, 74400, 74706, 75013, 75319, 75625,
    75931, 76237, 76544, 76850, 77156, 77462, 77768, 78074,
    // green: trunc(i * 0.587 * 1024)
    0, 601, 1202, 1803, 2404, 3005, 3606, 4207,
    4808, 5409, 6010, 6611, 7213, 7814, 8415, 9016,
    9617, 10218, 10819, 11420, 12021, 12622, 13223, 13825,
    14426, 15027, 15628, 16229, 16830, 17431, 18032, 18633,
    19234, 19835, 20436, 21038, 21639, 22240, 22841, 23442,
    24043, 24644, 25245, 25846, 26447, 27048, 27650, 28251,
    28852, 29453, 30054, 30655, 31256, 31857, 32458, 33059,
    33660, 34262, 34863, 35464, 36065, 36666, 37267, 37868,
    38469, 39070, 39671, 40272, 40873, 41475, 42076, 42677,
    43278, 43879, 44480, 45081, 45682, 46283, 46884, 47485,
    48087, 48688, 49289, 49890, 50491, 51092, 51693, 52294,
    52895, 53496, 54097, 54699, 55300, 55901, 56502, 57103,
    57704, 58305, 58906, 59507, 60108, 60709, 61310, 61912,
    62513, 63114, 63715, 64316, 64917, 65518, 66119, 66720,
    67321, 67922, 68524, 69125, 69726, 70327, 70928, 71529,
    72130, 72731, 73332, 73933, 74534, 75136, 75737, 76338,
    76939, 77540, 78141, 78742, 79343, 79944, 80545, 81146,
    81747, 82349, 82950, 83551, 84152, 84753, 85354, 85955,
    86556, 87157, 87758, 88359, 88961, 89562, 90163, 90764,
    91365, 91966, 92567, 93168, 93769, 94370, 94971, 95572,
    96174, 96775, 97376, 97977, 98578, 99179, 99780, 100381,
    100982, 101583, 102184, 102786, 103387, 103988, 104589, 105190,
    105791, 106392, 106993, 107594, 108195, 108796, 109398, 109999,
    110600, 111201, 111802, 112403, 113004, 113605, 114206, 114807,
    115408, 116009, 116611, 117212, 117813, 118414, 119015, 119616,
    120217, 120818, 121419, 122020, 122621, 123223, 123824, 124425,
    125026, 125627, 126228, 126829, 127430, 128031, 128632, 129233,
    129835, 130436, 131037, 131638, 132239, 132840, 133441, 134042,
    134643, 135244, 135845, 136446, 137048, 137649, 138250, 138851,
    139452, 140053, 140654, 141255, 141856, 142457, 143058, 143660,
    144261, 144862, 145463, 146064, 146665, 147266, 147867, 148468,
    149069, 149670, 150272, 150873, 151474, 152075, 152676, 153277,
    // blue: trunc(i * 0.114 * 1024)
    0, 116, 233, 350, 466, 583, 700, 817,
    933, 1050, 1167, 1284, 1400, 1517, 1634, 1751,
    1867, 1984, 2101, 2217, 2334, 2451, 2568, 2684,
    2801, 2918, 3035, 3151, 3268, 3385, 3502, 3618,
    3735, 3852, 3969, 4085, 4202, 4319, 4435, 4552,
    4669, 4786, 4902, 5019, 5136, 5253, 5369, 5486,
    5603, 5720, 5836, 5953, 6070, 6187, 6303, 6420,
    6537, 6653, 6770, 6887, 7004, 7120, 7237, 7354,
    7471, 7587, 7704, 7821, 7938, 8054, 8171, 8288,
    8404, 8521, 8638, 8755, 8871, 8988, 9105, 9222,
    9338, 9455, 9572, 9689, 9805, 9922, 10039, 10156,
    10272, 10389, 10506, 10622, 10739, 10856, 10973, 11089,
    11206, 11323, 11440, 11556, 11673, 11790, 11907, 12023,
    12140, 12257, 12374, 12490, 12607, 12724, 12840, 12957,
    13074, 13191, 13307, 13424, 13541, 13658, 13774, 13891,
    14008, 14125, 14241, 14358, 14475, 14592, 14708, 14825,
    14942, 15058, 15175, 15292, 15409, 15525, 15642, 15759,
    15876, 15992, 16109, 16226, 16343, 16459, 16576, 16693,
    16809, 16926, 17043, 17160, 17276, 17393, 17510, 17627,
    17743, 17860, 17977, 18094, 18210, 18327, 18444, 18561,
    18677, 18794, 18911, 19027, 19144, 19261, 19378, 19494,
    19611, 19728, 19845, 19961, 20078, 20195, 20312, 20428,
    20545, 20662, 20779, 20895, 21012, 21129, 21245, 21362,
    21479, 21596, 21712, 21829, 21946, 22063, 22179, 22296,
    22413, 22530, 22646, 22763, 22880, 22996, 23113, 23230,
    23347, 23463, 23580, 23697, 23814, 23930, 24047, 24164,
    24281, 24397, 24514, 24631, 24748, 24864, 24981, 25098,
    25214, 25331, 25448, 25565, 25681, 25798, 25915, 26032,
    26148, 26265, 26382, 26499, 26615, 26732, 26849, 26966,
    27082, 27199, 27316, 27432, 27549, 27666, 27783, 27899,
    28016, 28133, 28250, 28366, 28483, 28600, 28717, 28833,
    28950, 29067, 29184, 29300, 29417, 29534, 29650, 29767,
};

namespace {

// Keeps a handle touchable and stops it from swallowing its surroundings: 0 becomes 3 and 200
// becomes 50.
int ClampTolerance(int tol)
{
    return std::min(std::max(tol, 3), 50);
}

// The 4-byte pixel i as one word with byte 0 in the low bits, whatever the
// machine's byte order.
inline uint32_t PixelWord(const unsigned char* pixels, size_t i)
{
    // Reads through a byte pointer, so the pixel buffer needs no particular alignment.
    return qFromLittleEndian<quint32>(pixels + 4 * i);
}

// Number of pixels of a width x height buffer, 0 when either is not positive.
size_t PixelCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widening before the multiplication keeps large sizes from overflowing int.
    return size_t(width) * size_t(height);
}

} // namespace

// --- geometry ---

void MoveImage(cv::Mat src, cv::Mat& dst, int dx, int dy)
{
    if (src.empty()) {
        dst.release();
        return;
    }
    // Moving within one buffer would read pixels already overwritten.
    if (dst.data && dst.datastart < src.dataend && src.datastart < dst.dataend)
        src = src.clone();
    // An existing buffer of the same size and type is reused, so every byte of each row has to be
    // written below, the blank parts included.
    dst.create(src.rows, src.cols, src.type());

    const int rows = src.rows;
    const int cols = src.cols;
    const size_t pixel = src.elemSize();
    // Columns of dst that receive a source pixel: [x0, x1).
    const long long x0 = std::max<long long>(0, dx);
    // With 10 columns, dx = 3 fills columns 3 to 9 and dx = -3 fills columns 0 to 6. The 64-bit
    // sum cannot overflow for extreme shifts.
    const long long x1 = std::min<long long>(cols, (long long)cols + dx);
    for (int y = 0; y < rows; ++y) {
        uchar* out = dst.ptr<uchar>(y);
        // Row y takes its pixels from source row y - dy, so a positive dy moves the picture down.
        const long long sy = (long long)y - dy;
        // Shifts of a full width or more leave x0 >= x1 (10 columns and dx = 12 give 12 and 10).
        // Such rows must stop here, because the sizes computed below would wrap around as size_t.
        if (sy < 0 || sy >= rows || x0 >= x1) {
            std::memset(out, 0, cols * pixel);
            continue;
        }
        const uchar* in = src.ptr<uchar>(int(sy));
        std::memset(out, 0, size_t(x0) * pixel);
        // Target column x comes from source column x - dx, so the copy starts at x0 - dx: 0 for a
        // right shift, -dx for a left shift.
        std::memcpy(out + x0 * pixel, in + (x0 - dx) * pixel, size_t(x1 - x0) * pixel);
        std::memset(out + x1 * pixel, 0, size_t(cols - x1) * pixel);
    }
}

void TransformImage(cv::Mat src, cv::Mat& dst, cv::Point shift, cv::Point centre, double angle)
{
    if (src.empty()) {
        dst.release();
        return;
    }
    const int rows = src.rows;
    const int cols = src.cols;
    // Working on a canvas about the square root of 2 times the longer side leaves room for corners
    // that swing out during the turn. An image 100 wide and 80 high gives side 141, padX 20 and
    // padY 30, hence a canvas of 140 x 140.
    const int side = int(std::max(rows, cols) * 1.414);
    const int padX = (side - cols) / 2;
    const int padY = (side - rows) / 2;

    cv::Mat padded;
    cv::copyMakeBorder(src, padded, padY, padY, padX, padX, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::Mat shifted(padded.size(), padded.type());
    // The shift comes before the rotation, so it follows the axes of the source image; swapping
    // the two steps would turn the shift direction as well.
    MoveImage(padded, shifted, shift.x, shift.y);

    // The centre is given in source pixels and needs the padding added to name the same spot on
    // the canvas. OpenCV turns counter-clockwise for a positive angle.
    const cv::Mat rotation = cv::getRotationMatrix2D(
        cv::Point2f(float(centre.x + padX), float(centre.y + padY)), angle, 1.0);
    cv::Mat turned;
    cv::warpAffine(shifted, turned, rotation, shifted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    // Cutting at the padding offset restores the source size. The result comes from a separate
    // buffer, so dst may share its pixels with src.
    turned(cv::Rect(padX, padY, cols, rows)).copyTo(dst);
}

// --- touch tolerances ---

bool PointAround(QPoint a, QPoint b, int tol)
{
    const int t = ClampTolerance(tol);
    // The reach is a square, not a circle, and the limit is exclusive: with tolerance 20, an
    // offset of 19 on both axes hits and 20 on either one misses.
    return std::abs(a.x() - b.x()) < t && std::abs(a.y() - b.y()) < t;
}

bool LineAround(int a, int b, int tol)
{
    return std::abs(a - b) < ClampTolerance(tol);
}

bool LineAround(int a, int b, int c, int lo, int hi, int tol)
{
    // Tests a point against an axis-parallel segment: a against the line at b within the
    // tolerance, c along it from lo to hi. The ends are inclusive and are not widened by the
    // tolerance.
    return LineAround(a, b, tol) && lo <= c && c <= hi;
}

// --- clamping into the display ---

void CheckInRange(int* v, int horizontal)
{
    if (!v)
        return;
    // Values end up in 3..limit - 3. With a limit of 1000, 998 becomes 997, while 997 stays as it
    // is.
    const int limit = horizontal ? gShowW : gShowH;
    if (*v <= 2)
        *v = 3;
    else if (*v >= limit - 2)
        *v = limit - 3;
}

void CheckInRange(int* v, int horizontal, int, int)
{
    // The two trailing numbers have no effect; the limits still come from gShowW and gShowH.
    CheckInRange(v, horizontal);
}

void CheckInRange(QRect* r, bool keepSize)
{
    if (!r)
        return;
    // Sorting the corners first lets a rectangle that was dragged inside out be treated like any
    // other; it is also written back sorted.
    int left = std::min(r->left(), r->right());
    int right = std::max(r->left(), r->right());
    int top = std::min(r->top(), r->bottom());
    int bottom = std::max(r->top(), r->bottom());

    // Moves the rectangle instead of trimming it. With gShowW = 1000, columns -5..94 become 3..102
    // and 950..1049 become 898..997, both still 100 wide. Right and bottom are handled last, so
    // for a rectangle larger than the range they win and left or top falls below 3.
    if (keepSize) {
        if (left <= 2) {
            right += 3 - left;
            left = 3;
        }
        if (top <= 2) {
            bottom += 3 - top;
            top = 3;
        }
        if (right >= gShowW - 2) {
            left -= right - (gShowW - 3);
            right = gShowW - 3;
        }
        if (bottom >= gShowH - 2) {
            top -= bottom - (gShowH - 3);
            bottom = gShowH - 3;
        }
    } else {
        // Each side is clamped alone, so the size can shrink; a rectangle wholly left of the
        // display ends with left and right both at 3.
        CheckInRange(&left, 1);
        CheckInRange(&right, 1);
        CheckInRange(&top, 0);
        CheckInRange(&bottom, 0);
    }
    r->setCoords(left, top, right, bottom);
}

void CheckInRange(QRect* r, int, int, bool keepSize)
{
    CheckInRange(r, keepSize);
}

// --- colour conversions ---

void RGB2Gray(unsigned char* dst, const int* src, int width, int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !dst || !src)
        return;
    // Byte 0 of each pixel gets the red weight here, the reverse of RGBA2Gray. Bytes 10, 20, 30
    // give 3061 + 12021 + 3502 = 18584, which is grey 18.
    const int* t0 = gaRGB2Gray;
    const int* t1 = gaRGB2Gray + 256;
    const int* t2 = gaRGB2Gray + 512;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    for (size_t i = 0; i < n; ++i, p += 4) {
        // The sum is never negative, so the shift is the integer division by 1024.
        dst[i] = (unsigned char)(unsigned(t0[p[0]] + t1[p[1]] + t2[p[2]]) >> 10);
    }
}

void RGBA2Gray(unsigned char* dst, const int* src, int width, int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !dst || !src)
        return;
    const int* red = gaRGB2Gray;
    const int* green = gaRGB2Gray + 256;
    const int* blue = gaRGB2Gray + 512;
    // camera frames: blue, green, red, fourth byte
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    // The same bytes 10, 20, 30 now count as blue, green, red: 9185 + 12021 + 1167 = 22373, which
    // is grey 21.
    for (size_t i = 0; i < n; ++i, p += 4)
        dst[i] = (unsigned char)(unsigned(red[p[2]] + green[p[1]] + blue[p[0]]) >> 10);
}

unsigned char RGB2HueByte(unsigned char r, unsigned char g, unsigned char b)
{
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    // Black and greys have no hue, and leaving here also keeps d from being 0 in the divisions
    // below.
    if (mx == 0 || mx == mn)
        return 0;
    const float d = float(mx - mn);
    float hue;
    if (mx == r) {
        const float x = float(int(g) - int(b)) / d;
        // The hue circle is six sectors of 42.5 each. With g < b the quotient is negative, and
        // adding 6 wraps it to the top end: (255, 0, 51) gives -0.2 + 6 = 5.8 and the byte 246.
        hue = g >= b ? x * 42.5f : (x + 6.0f) * 42.5f;
    } else if (mx == g) {
        // Green starts from sector 2 and blue from sector 4, so pure green gives 85 and pure blue
        // 170.
        hue = (float(int(b) - int(r)) / d + 2.0f) * 42.5f;
    } else {
        hue = (float(int(r) - int(g)) / d + 4.0f) * 42.5f;
    }
    return (unsigned char)int(hue);
}

void RGBA2Hue(unsigned char* dst, const int* src, int width, int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !dst || !src)
        return;
    // RGB2HueByte without branches, in blocks the compiler can vectorise: the same
    // single-precision operations in the same order, so the same bytes.
    constexpr size_t kBlock = 256;
    float num[kBlock], den[kBlock], off[kBlock];
    int32_t keep[kBlock], hue[kBlock];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    for (size_t start = 0; start < n; start += kBlock) {
        // The last block may be shorter than kBlock; only its first m entries are filled and read.
        const size_t m = std::min(kBlock, n - start);
        const unsigned char* block = p + 4 * start;
        for (size_t i = 0; i < m; ++i) {
            const uint32_t w = PixelWord(block, i);
            // camera frames: blue, green, red, fourth byte
            const int32_t b = w & 255, g = (w >> 8) & 255, r = (w >> 16) & 255;
            const int32_t mx = std::max(r, std::max(g, b));
            const int32_t mn = std::min(r, std::min(g, b));
            const int32_t d = mx - mn;
            // Red wins ties, then green.
            const int32_t isR = -int32_t(mx == r);
            // Each mask is all ones or all zeros, and exactly one of the three is all ones. ANDing
            // the candidates with them and ORing the results therefore picks one branch of
            // RGB2HueByte.
            const int32_t isG = ~isR & -int32_t(mx == g);
            const int32_t isB = ~(isR | isG);
            num[i] = float(((g - b) & isR) | ((b - r) & isG) | ((r - g) & isB));
            // The 6 is the wrap for red with g < b. Blue 51, green 0, red 255 give num -51, den
            // 255 and off 6, hence 246 as in the scalar version.
            off[i] = float(((g < b ? 6 : 0) & isR) | (2 & isG) | (4 & isB));
            // Grey pixels divide by 1 instead of 0; their result is cleared by keep afterwards.
            den[i] = float(d | int32_t(d == 0));
            keep[i] = -int32_t(d != 0);  // black and grey give 0
        }
        for (size_t i = 0; i < m; ++i)
            hue[i] = int32_t((num[i] / den[i] + off[i]) * 42.5f) & keep[i];
        // The values lie in 0..254, so narrowing them to a byte loses nothing.
        for (size_t i = 0; i < m; ++i)
            dst[start + i] = (unsigned char)hue[i];
    }
}

void Gray2RGBA(const unsigned char* src, int* dst, int width, int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !dst || !src)
        return;
    unsigned char* out = reinterpret_cast<unsigned char*>(dst);
    // The factor copies the grey value into the three low bytes and leaves the fourth 0: 0x40 is
    // stored as the bytes 40 40 40 00.
    for (size_t i = 0; i < n; ++i)
        qToLittleEndian<quint32>(src[i] * 0x010101u, out + 4 * i);
}

void Gray2RGB(const unsigned char* src, int* dst, int width, int height)
{
    // The output is four bytes per pixel here too, so dst needs one int for each pixel.
    Gray2RGBA(src, dst, width, height);
}

void Gray24To8(unsigned char* dst, const unsigned char* src, int width, int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !dst || !src)
        return;
    // Takes the first byte of each triple without any weighting, so the result is the grey value
    // only if the three bytes are equal.
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[3 * i];
}

void ExtractRGBA(unsigned char* c0, unsigned char* c1, unsigned char* c2, const unsigned char* src, int width,
                 int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !c0 || !c1 || !c2 || !src)
        return;
    // The planes follow the byte order in memory, whatever colours those bytes hold. The fourth
    // byte is dropped, and GenRGBA writes 0 in its place.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* in = src + 4 * i;
        c0[i] = in[0];
        c1[i] = in[1];
        c2[i] = in[2];
    }
}

void GenRGBA(const unsigned char* c0, const unsigned char* c1, const unsigned char* c2, unsigned char* dst,
             int width, int height)
{
    const size_t n = PixelCount(width, height);
    if (!n || !c0 || !c1 || !c2 || !dst)
        return;
    for (size_t i = 0; i < n; ++i) {
        unsigned char* out = dst + 4 * i;
        out[0] = c0[i];
        out[1] = c1[i];
        out[2] = c2[i];
        out[3] = 0;
    }
}

// --- Bayer demosaicing ---

namespace {

// Integer mean of n values summing to s: one value as it is, then (s + 1) / 2,
// (s + 1) / 3 and (s + 2) / 4.
inline int SiteMean(int s, int n)
{
    // Adding n / 2 first rounds to nearest: a sum of 3 over 2 sites gives 2. n must not be 0,
    // which BayerRow ensures by having at least one side neighbour and one neighbouring row.
    return (s + n / 2) / n;
}

// One mosaic row (width at least 2) into 4-byte pixels. above and below are the
// neighbouring rows; one of them is null for a border row. Every missing colour
// is the mean of the nearest sites of that colour that exist, so the border rows
// and columns need no rules of their own.
void BayerRow(const unsigned char* row, const unsigned char* above, const unsigned char* below,
              unsigned char* dst, int width, bool startsWithGreen, bool rowColourFirst)
{
    const int own = rowColourFirst ? 0 : 2;  // byte of the row's own colour
    // The two colours other than green sit in bytes 0 and 2, so one follows from the other; green
    // is in byte 1.
    const int other = 2 - own;
    const unsigned char* neighbours[2] = {above, below};
    const int rows = (above ? 1 : 0) + (below ? 1 : 0);
    for (int x = 0; x < width; ++x) {
        const bool hasLeft = x > 0;
        const bool hasRight = x + 1 < width;
        int horizontal = 0, vertical = 0, diagonal = 0;
        const int horizontalCount = int(hasLeft) + int(hasRight);
        for (const unsigned char* n : neighbours) {
            if (!n)
                continue;
            vertical += n[x];
            if (hasLeft)
                diagonal += n[x - 1];
            if (hasRight)
                diagonal += n[x + 1];
        }
        if (hasLeft)
            horizontal += row[x - 1];
        if (hasRight)
            horizontal += row[x + 1];

        unsigned char* out = dst + 4 * size_t(x);
        // Green sites alternate along the row: the even columns when the row starts with green,
        // otherwise the odd ones.
        const bool green = ((x & 1) == 0) == startsWithGreen;
        if (green) {
            // Own row's colour left and right, the other colour above and below.
            out[1] = row[x];
            out[own] = (unsigned char)SiteMean(horizontal, horizontalCount);
            out[other] = (unsigned char)SiteMean(vertical, rows);
        } else {
            // Green from the direct neighbours, the other colour from the diagonals.
            out[own] = row[x];
            // Four neighbours inside the image, three along an edge and two in a corner.
            out[1] = (unsigned char)SiteMean(horizontal + vertical, horizontalCount + rows);
            // Each existing row contributes one diagonal site per existing side: 2 * 2 = 4 inside,
            // 2 along an edge and 1 in a corner.
            out[other] = (unsigned char)SiteMean(diagonal, horizontalCount * rows);
        }
        out[3] = 0;
    }
}

} // namespace

void Bayer2RGBA(const unsigned char* mosaic, unsigned char* dst, int width, int height)
{
    // At least two rows are needed so that every row has a neighbour to take its missing colour
    // from.
    if (!mosaic || !dst || width < 3 || height < 2)
        return;
    const size_t w = size_t(width);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = mosaic + size_t(y) * w;
        const unsigned char* above = y > 0 ? row - w : nullptr;
        const unsigned char* below = y + 1 < height ? row + w : nullptr;
        // Even rows run G, A, ...; odd rows B, G, ....
        const bool even = (y & 1) == 0;
        // One flag serves both arguments, because even rows start with green and carry the byte 0
        // colour, while odd rows start with their own byte 2 colour. The top-left pixel thus takes
        // green from itself, byte 0 from its right neighbour and byte 2 from the site below.
        BayerRow(row, above, below, dst + 4 * size_t(y) * w, width, even, even);
    }
}

void BorderBayer2RGBA(const unsigned char* row, const unsigned char* adjacent, unsigned char* dst, int width,
                      int startsWithGreen, int rowColourFirst)
{
    if (!row || !adjacent || !dst || width < 2)
        return;
    // BayerRow only sums the neighbouring rows, so passing adjacent as the upper one works for a
    // top border as well as a bottom one.
    BayerRow(row, adjacent, nullptr, dst, width, startsWithGreen != 0, rowColourFirst != 0);
}

// --- development tools ---

bool GenRGB2Gray()
{
    const float weights[3] = {0.299f, 0.587f, 0.114f};
    QByteArray text("int gaRGB2Gray[] = {");
    for (const float weight : weights) {
        for (int i = 0; i < 256; ++i) {
            if (i % 8 == 0)
                text += "\n    ";
            // The conversion to int truncates, which is how the table entries come to lie just
            // below the exact products.
            text += QByteArray::number(int(float(i) * weight * 1024.0f));
            text += ", ";
        }
    }
    text += "\n};";

    // The relative name puts the file into the current working directory, and an existing a.c
    // there is overwritten.
    QFile file(QStringLiteral("a.c"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("GenRGB2Gray: cannot open a.c: %s", qPrintable(file.errorString()));
        return false;
    }
    // QFile buffers its output, so without the flush a full disk could go unnoticed and the
    // function would still return true.
    if (file.write(text) != text.size() || !file.flush()) {
        qWarning("GenRGB2Gray: cannot write a.c: %s", qPrintable(file.errorString()));
        return false;
    }
    return true;
}

void Threshold(const cv::Mat&, const cv::Mat&, cv::Mat, int, int)
{
}

QImage WrapRGBA(const int* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return QImage();
    // The image refers to the caller's pixels without copying them, so the buffer must outlive it
    // and any copies that still share it. Rows are width * 4 bytes apart, and byte 0 of each pixel
    // is shown as red.
    return QImage(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                  QImage::Format_RGBX8888);
}
