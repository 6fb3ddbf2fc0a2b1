#pragma once
// Helpers for cameras that deliver compressed or YUV video streams: a decoded
// FFmpeg frame as a picture of the camera view's frame size, the start of the
// stream's magic sequence, semi-planar YUV 4:2:0 to RGB, RGBA or grey, and a
// weighted mean of five frames. Nothing in the monitor calls them yet.

#include <QList>
#include <opencv2/core.hpp>

struct AVFrame;

// The decoded frame as 24-bit RGB (colour mode, gisColor) or 8-bit grey, centred
// in a black picture of the view's frame size; a frame larger than the view is
// cut to its middle. Empty for a missing frame or one FFmpeg cannot convert.
cv::Mat avframe_to_cvmat(AVFrame* frame, cv::Size viewFrame);

// Position of the first magic sequence 0x73 0x77 0x82 0x70 in buf, -1 when none.
int FindMagicNo(char* buf, int len);

// yuv: one channel, the luma rows followed by interleaved chroma rows (1.5 x the
// picture height). dst receives height x width x 3, x 4 or x 1 bytes; nothing is
// written for an input that is not such a frame.
void yuv420sp2rgb(cv::Mat yuv, unsigned char* dst);
void yuv420sp2rgba(cv::Mat yuv, unsigned char* dst);
void yuv420sp2gray(cv::Mat yuv, unsigned char* dst);

// out := 0.065 f0 + 0.135 f1 + 0.6 f2 + 0.135 f3 + 0.065 f4 of the first five
// frames, summed left to right with each partial sum rounded to the frames'
// element type. Fewer than five frames, or frames of different sizes or types,
// leave out unchanged.
void TimeFilter(QList<cv::Mat> frames, cv::Mat& out);
