#pragma once
// A picture that reports clicks: the pixmap is scaled to the label, and a press
// of the left button emits clicked().

#include <QLabel>
#include <QPixmap>

class Label : public QLabel
{
    Q_OBJECT
public:
    Label(QWidget* parent, QPixmap pixmap);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
