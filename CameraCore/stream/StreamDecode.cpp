#include "CameraCore/stream/StreamDecode.h"

#include <QDebug>
#include <cstring>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "app/Globals.h"

cv::Mat avframe_to_cvmat(AVFrame* frame, cv::Size view)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || view.width <= 0 || view.height <= 0)
        return cv::Mat();
    const int w = frame->width, h = frame->height;
    const bool color = gisColor != 0;
    const AVPixelFormat format = color ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_GRAY8;
    cv::Mat picture(h, w, color ? CV_8UC3 : CV_8UC1);
    uint8_t* planes[4] = {};
    int lines[4] = {};
    if (av_image_fill_arrays(planes, lines, picture.data, format, w, h, 1) < 0)
        return cv::Mat();
    SwsContext* context = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, format, SWS_FAST_BILINEAR, nullptr,
                                         nullptr, nullptr);
    if (!context)
        return cv::Mat();
    sws_scale(context, frame->data, frame->linesize, 0, h, planes, lines);
    sws_freeContext(context);

    cv::Mat result = cv::Mat::zeros(view, picture.type());
    // the middle of the frame into the middle of the view
    const int cw = std::min(w, view.width), ch = std::min(h, view.height);
    const cv::Rect from((w - cw) / 2, (h - ch) / 2, cw, ch);
    const cv::Rect to((view.width - cw) / 2, (view.height - ch) / 2, cw, ch);
    picture(from).copyTo(result(to));
    return result;
}

int FindMagicNo(char* buf, int len)
{
    static const unsigned char magic[4] = {0x73, 0x77, 0x82, 0x70};
    if (!buf) {
        qDebug("FindMagicNo input buf is NULL\n");
        return -1;
    }
    int matched = 0;
    for (int i = 0; i < len; ++i) {
        const unsigned char b = static_cast<unsigned char>(buf[i]);
        if (b != magic[matched])
            matched = 0;   // the byte may still begin a new match
        if (b == magic[matched] && ++matched == 4)
            return i - 3;
    }
    return -1;
}

namespace {
void yuv420sp(const cv::Mat& yuv, unsigned char* dst, int code, int channels)
{
    if (!dst || yuv.empty() || yuv.type() != CV_8UC1)
        return;
    const int h = int(yuv.rows / 1.5), w = yuv.cols;
    try {
        cv::Mat out;
        cv::cvtColor(yuv, out, code);
        if (out.rows != h || out.cols != w || out.channels() != channels)
            return;
        const cv::Mat c = out.isContinuous() ? out : out.clone();
        std::memcpy(dst, c.data, size_t(h) * w * channels);
    } catch (const cv::Exception& e) {
        qWarning() << "not a semi-planar YUV 4:2:0 frame:" << e.what();
    }
}
}  // namespace

void yuv420sp2rgb(cv::Mat yuv, unsigned char* dst) { yuv420sp(yuv, dst, cv::COLOR_YUV420sp2RGB, 3); }
void yuv420sp2rgba(cv::Mat yuv, unsigned char* dst) { yuv420sp(yuv, dst, cv::COLOR_YUV420sp2RGBA, 4); }
void yuv420sp2gray(cv::Mat yuv, unsigned char* dst) { yuv420sp(yuv, dst, cv::COLOR_YUV420sp2GRAY, 1); }

void TimeFilter(QList<cv::Mat> frames, cv::Mat& out)
{
    static const double weights[5] = {0.065, 0.135, 0.6, 0.135, 0.065};
    if (frames.size() < 5 || frames.at(0).empty())
        return;
    for (int i = 1; i < 5; ++i)
        if (frames.at(i).size() != frames.at(0).size() || frames.at(i).type() != frames.at(0).type())
            return;
    cv::Mat sum;
    cv::addWeighted(frames.at(0), weights[0], frames.at(1), weights[1], 0.0, sum);
    for (int i = 2; i < 5; ++i)
        cv::addWeighted(sum, 1.0, frames.at(i), weights[i], 0.0, sum);
    out = sum;
}
