#pragma once
// Helpers of the region shape tests: the display size for the life of a test,
// rectangles by their corners and masks as text.

#include <QRect>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "app/Globals.h"

// Sets the display size that the shapes and the clamping helpers read for the
// life of the object and restores the previous one.
class ScreenSize
{
public:
    ScreenSize(int w, int h) : oldW_(gShowW), oldH_(gShowH)
    {
        gShowW = w;
        gShowH = h;
    }
    ~ScreenSize()
    {
        gShowW = oldW_;
        gShowH = oldH_;
    }

private:
    int oldW_, oldH_;
};

// The rectangle with the given inclusive corners.
inline QRect Corners(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

// Mask rows as text, '#' for 255, '.' for 0 and '?' for anything else.
inline std::vector<std::string> Rows(const cv::Mat& mask)
{
    std::vector<std::string> rows;
    for (int i = 0; i < mask.rows; ++i) {
        std::string row;
        for (int j = 0; j < mask.cols; ++j)
            row += mask.at<uchar>(i, j) == 255 ? '#' : (mask.at<uchar>(i, j) == 0 ? '.' : '?');
        rows.push_back(row);
    }
    return rows;
}
