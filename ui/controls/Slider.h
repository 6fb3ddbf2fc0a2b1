#pragma once
// Horizontal parameter slider of the region parameter panel. From left to right:
// the parameter's name (the object name), the value in a box, "- 1", a skin-painted
// track with its filled part and thumb, "+ 1". The value changes by dragging the
// thumb, by the two repeating buttons, or by tapping the value box, which opens
// the digit keypad for a hidden touch edit.

#include <QAbstractSlider>
#include <QRect>
#include <QString>

class ColorButton;
class Edit;

class Slider : public QAbstractSlider
{
    Q_OBJECT
public:
    Slider(int min, int max, int pageStep, int value, QWidget* parent, const QString& title);

    void Reset(int min, int max, int pageStep, int value, const QString& title);

    ColorButton* plusButton() const { return plus_; }
    ColorButton* minusButton() const { return minus_; }
    Edit* valueEdit() const { return edit_; }
    int trackLength() const { return trackLength_; }
    int trackMargin() const { return trackMargin_; }
    int travel() const { return travel_; }
    // The thumb as last painted (or hit-tested).
    QRect thumbRect() const { return QRect(thumbX_, thumbY_, thumbW_, thumbH_); }
    QPoint pressPosition() const { return QPoint(pressX_, pressY_); }

    // Width of the filled part: (value - min) / (max - min) x travel, truncated.
    static int filledWidth(int value, int min, int max, int travel);
    // Value step of a drag of dx pixels: dx / travel x (max - min), truncated toward zero.
    static int dragStep(int dx, int travel, int min, int max);

public slots:
    void Add();
    void Sub();
    void SetText(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateThumb();

    ColorButton* plus_ = nullptr;
    ColorButton* minus_ = nullptr;
    Edit* edit_ = nullptr;
    int trackLength_ = 0;
    int trackMargin_ = 0;
    int travel_ = 0;
    int thumbX_ = 0, thumbY_ = 0, thumbW_ = 0, thumbH_ = 0;
    int pressX_ = -1, pressY_ = -1;
};
