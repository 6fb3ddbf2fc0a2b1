// The stream helpers against hand-computed pixels.
#include <gtest/gtest.h>

#include <QObject>

#include "CameraCore/stream/CameraThread.h"
#include "CameraCore/stream/StreamDecode.h"
#include "app/Globals.h"
#include "tests/support/LogCapture.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

TEST(FindMagicNo, FindsTheFirstSequence)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        int at;
    };
    const Case cases[] = {
        {{0x73, 0x77, 0x82, 0x70}, 0},
        {{0x73, 0x73, 0x77, 0x82, 0x70}, 1},   // the breaking byte starts the match again
        {{0x00, 0x73, 0x77, 0x82, 0x70, 0x73}, 1},
        {{0x73, 0x77, 0x73, 0x77, 0x82, 0x70}, 2},
        {{0x73, 0x77, 0x82, 0x71}, -1},
        {{0x73, 0x77, 0x82}, -1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        std::vector<char> buf(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(FindMagicNo(buf.data(), int(buf.size())), c.at) << ::testing::PrintToString(c.bytes);
    }
    LogCapture log;
    EXPECT_EQ(FindMagicNo(nullptr, 4), -1);
    EXPECT_EQ(log.count("FindMagicNo input buf is NULL"), 1);
}

// A 4 x 2 picture: luma 16 .. 86, one chroma row V, U, V, U.
cv::Mat yuvFrame()
{
    cv::Mat yuv(3, 4, CV_8UC1);
    const unsigned char bytes[] = {16, 26, 36, 46, 56, 66, 76, 86, 240, 90, 128, 128};
    std::memcpy(yuv.data, bytes, sizeof bytes);
    return yuv;
}

TEST(YuvSemiPlanar, GreyIsTheLumaPlane)
{
    std::vector<unsigned char> grey(8, 0xEE);
    yuv420sp2gray(yuvFrame(), grey.data());
    EXPECT_EQ(grey, std::vector<unsigned char>({16, 26, 36, 46, 56, 66, 76, 86}));
}

TEST(YuvSemiPlanar, ColourFollowsTheChroma)
{
    // left pair: V 240, U 90, luma 26: R = 1.164 x 10 + 1.596 x 112 = 190; G and B below 0
    // right pair: neutral chroma, luma 46: 1.164 x 30 = 35 for all three
    std::vector<unsigned char> rgb(4 * 2 * 3, 0xEE), rgba(4 * 2 * 4, 0xEE);
    yuv420sp2rgb(yuvFrame(), rgb.data());
    yuv420sp2rgba(yuvFrame(), rgba.data());
    EXPECT_NEAR(rgb[3], 190, 1);
    EXPECT_EQ(rgb[4], 0);
    EXPECT_EQ(rgb[5], 0);
    for (int i = 9; i < 12; ++i)
        EXPECT_NEAR(rgb[i], 35, 1) << i;
    EXPECT_NEAR(rgba[4], 190, 1);
    EXPECT_EQ(rgba[7], 255);
    EXPECT_NEAR(rgba[12], 35, 1);
}

TEST(YuvSemiPlanar, NoFrameWritesNothing)
{
    std::vector<unsigned char> out(16, 0xEE);
    yuv420sp2rgb(cv::Mat(), out.data());
    yuv420sp2gray(cv::Mat(2, 4, CV_8UC3), out.data());
    yuv420sp2rgba(yuvFrame(), nullptr);
    EXPECT_EQ(out, std::vector<unsigned char>(16, 0xEE));
}

TEST(TimeFilter, WeightedMeanRoundedLeftToRight)
{
    QList<cv::Mat> frames;
    for (int v : {10, 20, 100, 40, 200, 7})
        frames << cv::Mat(1, 2, CV_8UC1, cv::Scalar(v));
    cv::Mat out;
    TimeFilter(frames, out);
    // 3.35 -> 3; 3 + 60 = 63; 63 + 5.4 -> 68; 68 + 13 = 81 (one sum of all five would give 82)
    ASSERT_EQ(out.size(), cv::Size(2, 1));
    EXPECT_EQ(out.at<unsigned char>(0, 1), 81);
}

TEST(TimeFilter, FewOrMixedFramesLeaveTheOutputAlone)
{
    const cv::Mat marker(1, 1, CV_8UC1, cv::Scalar(99));
    QList<cv::Mat> four;
    for (int i = 0; i < 4; ++i)
        four << cv::Mat(1, 1, CV_8UC1, cv::Scalar(10));
    QList<cv::Mat> mixedSize = four;
    mixedSize << cv::Mat(2, 1, CV_8UC1, cv::Scalar(10));
    QList<cv::Mat> mixedType = four;
    mixedType << cv::Mat(1, 1, CV_16UC1, cv::Scalar(10));
    for (const QList<cv::Mat>& frames : {four, mixedSize, mixedType}) {
        cv::Mat out = marker.clone();
        TimeFilter(frames, out);
        EXPECT_EQ(out.at<unsigned char>(0, 0), 99);
    }
}

AVFrame* newFrame(AVPixelFormat format, int w, int h)
{
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    return f;
}

// A grey frame of w x h whose pixel (x, y) is 10 y + x + 1.
AVFrame* greyFrame(int w, int h)
{
    AVFrame* f = newFrame(AV_PIX_FMT_GRAY8, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f->data[0][y * f->linesize[0] + x] = (unsigned char)(10 * y + x + 1);
    return f;
}

TEST(AvFrameToMat, SmallFrameIsCentredInBlack)
{
    gisColor = 0;
    AVFrame* f = greyFrame(4, 2);
    const cv::Mat m = avframe_to_cvmat(f, cv::Size(8, 4));
    av_frame_free(&f);
    ASSERT_EQ(m.size(), cv::Size(8, 4));
    ASSERT_EQ(m.type(), CV_8UC1);
    EXPECT_EQ(m.at<unsigned char>(1, 2), 1);
    EXPECT_EQ(m.at<unsigned char>(2, 5), 14);
    EXPECT_EQ(m.at<unsigned char>(0, 2), 0);
    EXPECT_EQ(m.at<unsigned char>(1, 1), 0);
    EXPECT_EQ(m.at<unsigned char>(3, 7), 0);
}

TEST(AvFrameToMat, LargeFrameIsCutToItsMiddle)
{
    gisColor = 0;
    AVFrame* f = greyFrame(6, 6);
    const cv::Mat m = avframe_to_cvmat(f, cv::Size(4, 2));
    av_frame_free(&f);
    ASSERT_EQ(m.size(), cv::Size(4, 2));
    EXPECT_EQ(m.at<unsigned char>(0, 0), 22);   // frame pixel (1, 2)
    EXPECT_EQ(m.at<unsigned char>(1, 3), 35);   // frame pixel (4, 3)
}

TEST(AvFrameToMat, ColourModeGivesRgbAndNothingWithoutAFrame)
{
    gisColor = 1;
    AVFrame* f = newFrame(AV_PIX_FMT_RGB24, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            unsigned char* p = f->data[0] + y * f->linesize[0] + 3 * x;
            p[0] = 200;
            p[1] = 100;
            p[2] = 50;
        }
    const cv::Mat m = avframe_to_cvmat(f, cv::Size(2, 2));
    av_frame_free(&f);
    gisColor = 0;
    ASSERT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(m.at<cv::Vec3b>(1, 1), cv::Vec3b(200, 100, 50));
    EXPECT_TRUE(avframe_to_cvmat(nullptr, cv::Size(2, 2)).empty());
}

TEST(CameraThread, BelongsToItsView)
{
    QObject view;
    auto* thread = new CameraThread(&view);
    EXPECT_EQ(thread->parent(), &view);
    EXPECT_EQ(thread->view, &view);
    thread->start();
    EXPECT_TRUE(thread->wait(5000));
}

}  // namespace
