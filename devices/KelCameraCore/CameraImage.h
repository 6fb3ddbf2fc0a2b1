#pragma once
// The smart camera's picture format: the media type a picture head announced,
// and the grey picture of a YUV 4:2:0 frame. KelCamera inherits it.

#include <QJsonObject>
#include <opencv2/core.hpp>

class CameraImage
{
public:
    CameraImage() = default;
    ~CameraImage() = default;

    // mediaType = head["mediaType"] as int (0 when not a number); unchanged without the key.
    void setMediaType(QJsonObject head);
    // dst = the Y plane of src, a YUV 4:2:0 frame of height * 3 / 2 rows, one 8-bit channel.
    // Any other frame (empty, odd-sized, several channels) is refused with a log
    // line: false and dst empty.
    bool tranImageType(cv::Mat src, cv::Mat& dst);

    int mediaType = 0;
};
