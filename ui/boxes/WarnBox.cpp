#include "ui/boxes/WarnBox.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/Globals.h"
#include "ui/controls/ColorButton.h"
#include "ui/style/KitFont.h"
#include "ui/panel/ScreenWake.h"

WarnBox::WarnBox(QWidget* parent) : ModalBox(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    placeCentred();

    confirmButton = new ColorButton(gaLanStr[121][1], this, 3);
    confirmButton->setFixedSize(220, 100);
    connect(confirmButton, SIGNAL(clicked()), this, SLOT(accept()));

    auto* layout = new QVBoxLayout(this);
    layout->setMargin(0);
    layout->addStretch(20);
    layout->addWidget(confirmButton, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

void WarnBox::placeCentred()
{
    placeOnScreen(750, 370);
}

void WarnBox::setText(const QString& text)
{
    text_ = text;
}

void WarnBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(QRect(0, 0, width(), height()), *gpPixmapBG, gpPixmapBG->rect());
    p.setPen(Qt::red);
    // inside the white frame: a long message wraps, then shrinks, but never runs over the frame
    const QRect area(QPoint(10, 10), QPoint(width() - 11, (2 * height()) / 3 + 4));
    const QString text = QString(text_).remove(QLatin1Char('\r'));
    const CaptionFit fit = FitCaption(KitFont("wqy-microhei", 40), text, area.size(), Qt::AlignCenter);
    p.setFont(fit.font);
    p.drawText(area, fit.flags, text);
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}

int WarnBox::execText(const QString& text)
{
    if (isVisible())
        hide();
    setText(text);
    return exec();
}

void WarnBox::showEvent(QShowEvent* event)
{
    placeCentred();
    WakeScreenForMessage();
    QDialog::showEvent(event);
}

void WarnBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
}
