#include "ui/controls/Label.h"

#include <QMouseEvent>

Label::Label(QWidget* parent, QPixmap pixmap) : QLabel(parent)
{
    setPixmap(pixmap);
    setScaledContents(true);
}

void Label::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}
