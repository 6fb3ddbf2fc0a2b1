#include "ui/controls/C_Slider.h"

#include <QMouseEvent>

C_Slider::C_Slider(QWidget* parent) : QSlider(parent)
{
    setStyleSheet(QStringLiteral(
        "QSlider{border-color: #bcbcbc;}QSlider::groove:horizontal {border: 1px solid #999999;height: 10px}"
        "QSlider::handle:horizontal {width: 8px;background: rgb(0, 160, 230); margin: -7px -7px -7px -7px;"
        "border-radius: 1px;}"
        "QSlider::sub-page:horizontal{background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
        "stop:0 #439cf3, stop:0.25 #439cf3, stop:0.5 #439cf3, stop:1 #439cf3);}"
        "QSlider::add-page:horizontal{background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
        "stop:0 #bcbcbc, stop:0.25 #bcbcbc, stop:0.5 #bcbcbc, stop:1 #bcbcbc);}"));
    setOrientation(Qt::Horizontal);
}

int C_Slider::jumpValue(int x, int width, int min, int max)
{
    if (width <= 0)
        return min;
    const int margin = width / 50;
    int p = x;
    if (x > width - margin)
        p = width;
    else if (x < margin)
        p = 0;
    // 64 bits: a wide range times the position must not wrap round.
    return int((qint64(max) - min) * p / width + min);
}

void C_Slider::mouseReleaseEvent(QMouseEvent* event)
{
    setValue(jumpValue(qRound(event->localPos().x()), width(), minimum(), maximum()));
    emit cChgValue(value());
    QSlider::mouseReleaseEvent(event);
}
