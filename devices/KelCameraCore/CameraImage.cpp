#include "devices/KelCameraCore/CameraImage.h"

#include <QtDebug>
#include <opencv2/imgproc.hpp>

void CameraImage::setMediaType(QJsonObject head)
{
    if (head.contains("mediaType"))
        mediaType = head.value("mediaType").toInt();
}

bool CameraImage::tranImageType(cv::Mat src, cv::Mat& dst)
{
    // A YUV 4:2:0 frame is one 8-bit plane of an even width and height * 3 / 2 rows;
    // anything else from a camera is refused here rather than thrown out of the image thread.
    if (src.empty() || src.type() != CV_8UC1 || src.cols % 2 != 0 || src.rows % 3 != 0) {
        qWarning().noquote() << QString("picture refused: not a YUV 4:2:0 frame (%1 x %2, %3 channels)")
                                    .arg(src.cols)
                                    .arg(src.rows)
                                    .arg(src.empty() ? 0 : src.channels());
        dst.release();
        return false;
    }
    try {
        cv::cvtColor(src, dst, cv::COLOR_YUV2GRAY_420);
    } catch (const cv::Exception& e) {
        qWarning().noquote() << "picture refused:" << e.what();
        dst.release();
        return false;
    }
    return true;
}
