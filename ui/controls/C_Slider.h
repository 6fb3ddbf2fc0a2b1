#pragma once
// Flat horizontal slider that jumps to where the finger is lifted: the release
// point's share of the width becomes the value, and the outer 2 % at each end
// snap to the end, so the extremes are easy to hit on a touch screen.

#include <QSlider>

class C_Slider : public QSlider
{
    Q_OBJECT
public:
    explicit C_Slider(QWidget* parent);

    // Value for a release at x on a slider of the given width and range:
    // (max - min) x p / width + min, p being x with the outer width / 50 pixels
    // at each end snapped to 0 or width. A slider without width gives min.
    static int jumpValue(int x, int width, int min, int max);

signals:
    void cChgValue(int value);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
