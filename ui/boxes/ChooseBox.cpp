#include "ui/boxes/ChooseBox.h"

#include <QDebug>
#include <QPainter>

#include "app/Globals.h"
#include "ui/controls/ColorButton.h"
#include "ui/style/KitFont.h"
#include "ui/panel/ScreenWake.h"

ChooseBox::ChooseBox(QWidget* parent, int width, int height) : ModalBox(parent), boxW_(width), boxH_(height)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    setGeometry(gShowW / 2 - boxW_ / 2, gShowH / 2 - boxH_ / 2, boxW_, boxH_);

    yes_ = new ColorButton(gaLanStr[yesRow_][gLan], this, 3);
    yes_->setGeometry(boxW_ / 2 - 270, boxH_ / 2 + 50, 220, 100);
    connect(yes_, SIGNAL(clicked()), this, SLOT(accept()));
    no_ = new ColorButton(gaLanStr[noRow_][gLan], this, 3);
    no_->setGeometry(boxW_ / 2 + 50, boxH_ / 2 + 50, 220, 100);
    connect(no_, SIGNAL(clicked()), this, SLOT(reject()));
    hide();
}

void ChooseBox::setCaptionRows(int yesRow, int noRow)
{
    yesRow_ = yesRow;
    noRow_ = noRow;
    yes_->setText(gaLanStr[yesRow_][gLan]);
    no_->setText(gaLanStr[noRow_][gLan]);
}

void ChooseBox::setText(const QString& text)
{
    text_ = text;
}

void ChooseBox::paintBackground(QPainter& p)
{
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(QRect(0, 0, width(), height()), *gpPixmapBG, gpPixmapBG->rect());
}

void ChooseBox::paintFrame(QPainter& p)
{
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}

void ChooseBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(p);
    p.setPen(Qt::red);
    // Centred horizontally, standing on the bottom of the room above the buttons and
    // inside the white frame: a long question wraps, then shrinks, but never runs over the frame.
    const QRect area(QPoint(10, 10), QPoint(boxW_ - 11, boxH_ / 2 - 51));
    const QString text = QString(text_).remove(QLatin1Char('\r'));
    const CaptionFit fit = FitCaption(KitFont("wqy-microhei", 40), text, area.size(), Qt::AlignHCenter | Qt::AlignBottom);
    p.setFont(fit.font);
    p.drawText(area, fit.flags, fit.text);
    paintFrame(p);
}

void ChooseBox::showEvent(QShowEvent* event)
{
    // the panel's language as it stands now: a box built before it was known speaks it too
    setCaptionRows(yesRow_, noRow_);
    // what the operator is asked, in the log as it comes
    // (a box that asks with its own fields, such as the date, by its name)
    const QString asked = QString(text_).remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    qInfo().noquote() << "asking:" << (asked.trimmed().isEmpty() ? QString(metaObject()->className()) : asked);
    // A question that blocks the program must not wait on a dark screen.
    WakeScreenForMessage();
    QDialog::showEvent(event);
}
