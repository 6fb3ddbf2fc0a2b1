#pragma once
// Stateless image helpers shared by the region shapes, the camera view, the
// detection engine, the region editor and the camera drivers: shifting and
// rotating 8-bit images, touch tolerances, clamping display coordinates into
// the screen and per-pixel colour conversions.
//
// Pixel buffers are contiguous rows without padding; a 4-byte pixel passed as
// int* is one little-endian 32-bit word. Colour camera frames (and the views'
// display buffers and NG pictures made from them) hold blue, green, red, 0 in
// memory, so a QImage over them is Format_RGB32. The conversions below name the
// bytes in their own terms (byte 0 "red" for the grey weights and the hue);
// WrapRGBA wraps red, green, blue, 0 buffers (Format_RGBX8888).

#include <QImage>
#include <QPoint>
#include <QRect>
#include <opencv2/core.hpp>

#include "app/device/SysUtils.h"   // RGB2RGBA

// Grey weights: three consecutive blocks of 256 entries, entry i of block 0 is
// trunc(i * 0.299 * 1024), of block 1 trunc(i * 0.587 * 1024), of block 2
// trunc(i * 0.114 * 1024).
extern const int gaRGB2Gray[3 * 256];

// --- geometry ---

// dst(y, x) = src(y - dy, x - dx) where that pixel exists, else 0. Positive dx
// moves the content right, positive dy down. dst gets src's size and type
// (reallocated only when it differs); dst may share src's buffer.
void MoveImage(cv::Mat src, cv::Mat& dst, int dx, int dy);

// Shifts by shift, then rotates by angle degrees (positive turns counter-clockwise
// on screen) about centre. The image is padded to a square of side
// trunc(max(rows, cols) * 1.414) first, so rotated corners are kept until the
// final crop; uncovered pixels are 0. dst gets src's size and type.
void TransformImage(cv::Mat src, cv::Mat& dst, cv::Point shift, cv::Point centre, double angle);

// --- touch tolerances; tol is clamped to 3..50, comparisons are strict ---

bool PointAround(QPoint a, QPoint b, int tol);
bool LineAround(int a, int b, int tol);
// |a - b| below the tolerance and lo <= c <= hi.
bool LineAround(int a, int b, int c, int lo, int hi, int tol);

// --- clamping into the display (gShowW x gShowH) with a 3-pixel margin ---

// limit = gShowW when horizontal is non-zero, else gShowH; v <= 2 becomes 3,
// v >= limit - 2 becomes limit - 3.
void CheckInRange(int* v, int horizontal);
void CheckInRange(int* v, int horizontal, int, int);
// Orders the corners, then either shifts the rectangle inside keeping its size
// (keepSize) or clamps every side on its own.
void CheckInRange(QRect* r, bool keepSize);
void CheckInRange(QRect* r, int, int, bool keepSize);

// --- colour conversions; nothing happens when width or height is 0 or less ---

// Grey (T0[byte 0] + T1[byte 1] + T2[byte 2]) / 1024 from 4-byte pixels; white gives 254.
void RGB2Gray(unsigned char* dst, const int* src, int width, int height);
// Grey of a camera's colour frame (bytes blue, green, red, fourth):
// (T0[red] + T1[green] + T2[blue]) / 1024.
void RGBA2Gray(unsigned char* dst, const int* src, int width, int height);
// One hue byte per pixel of a camera's colour frame (blue, green, red, fourth),
// see RGB2HueByte.
void RGBA2Hue(unsigned char* dst, const int* src, int width, int height);
// Hue 0..254 (42.5 per sixth of the circle, cut toward zero): red 0, green 85,
// blue 170; 0 for black and grey pixels.
unsigned char RGB2HueByte(unsigned char r, unsigned char g, unsigned char b);
// Grey byte v becomes the 4-byte pixel (v, v, v, 0).
void Gray2RGBA(const unsigned char* src, int* dst, int width, int height);
// The same as Gray2RGBA.
void Gray2RGB(const unsigned char* src, int* dst, int width, int height);
// Grey from 3-byte pixels: byte 0 of each pixel.
void Gray24To8(unsigned char* dst, const unsigned char* src, int width, int height);
// RGB2RGBA is in app/SysUtils.h, where the camera drivers reach it too.
// Splits 4-byte pixels into three planes: c0 = byte 0, c1 = byte 1, c2 = byte 2
// (byte 3 is dropped).
void ExtractRGBA(unsigned char* c0, unsigned char* c1, unsigned char* c2, const unsigned char* src, int width,
                 int height);
// Joins three planes into 4-byte pixels (c0, c1, c2, 0).
void GenRGBA(const unsigned char* c0, const unsigned char* c1, const unsigned char* c2, unsigned char* dst,
             int width, int height);

// Demosaics an 8-bit Bayer mosaic of width x height sites (width at least 3,
// height at least 2; nothing happens otherwise) into 4-byte pixels (A, G, B, 0).
// Even rows run G, A, G, A, ..., odd rows B, G, B, G, .... A site keeps its own
// colour; each missing colour is the rounded integer mean of the nearest sites of
// that colour that exist: the horizontal or vertical pair for green sites, the
// four direct neighbours (green) and the diagonals for colour sites.
void Bayer2RGBA(const unsigned char* mosaic, unsigned char* dst, int width, int height);
// One border row of such a mosaic (width at least 2), from the row itself and its
// single neighbouring row. startsWithGreen: the row's first site is green;
// rowColourFirst: the row's own colour goes to byte 0 (an A row), else to byte 2.
void BorderBayer2RGBA(const unsigned char* row, const unsigned char* adjacent, unsigned char* dst, int width,
                      int startsWithGreen, int rowColourFirst);

// Development tool: writes gaRGB2Gray as C source into "a.c" in the working
// directory. Returns false when the file cannot be written completely.
bool GenRGB2Gray();

// Has no effect.
void Threshold(const cv::Mat&, const cv::Mat&, cv::Mat, int, int);

// A QImage over a buffer of 4-byte pixels (not copied; the buffer must outlive the
// image or the image must be copied). Byte 3 is 0, so convert it only to opaque
// formats (Format_RGB32, Format_RGB888): an alpha format would make it transparent.
QImage WrapRGBA(const int* pixels, int width, int height);
