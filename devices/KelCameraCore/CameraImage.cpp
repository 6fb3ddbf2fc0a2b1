#include "devices/KelCameraCore/CameraImage.h"

#include <opencv2/imgproc.hpp>

void CameraImage::setMediaType(QJsonObject head)
{
    if (head.contains("mediaType"))
        mediaType = head.value("mediaType").toInt();
}

void CameraImage::tranImageType(cv::Mat src, cv::Mat& dst) { cv::cvtColor(src, dst, cv::COLOR_YUV2GRAY_420); }
