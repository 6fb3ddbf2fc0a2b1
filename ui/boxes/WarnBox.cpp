#include "ui/boxes/WarnBox.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/Globals.h"
#include "ui/boxes/BoxRoom.h"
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

    // a side panel came, went or moved: the box standing on screen keeps clear of it
    connect(&BoxRoom::instance(), &BoxRoom::changed, this, [this] {
        if (isVisible())
            placeCentred();
    });
}

void WarnBox::placeCentred()
{
    // beside a side panel that must stay in sight (the alarm panel), not under it
    placeOnScreen(BoxRoom::instance().place(QSize(750, 370), QSize(gShowW, gShowH)));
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
    // inside the white frame and above the button: a long message wraps, then
    // shrinks, but never runs over the frame nor under the button
    int bottom = (2 * height()) / 3 + 4;
    if (confirmButton && confirmButton->y() > 60)
        bottom = qMin(bottom, confirmButton->y() - 6);
    const QRect area(QPoint(10, 10), QPoint(width() - 11, bottom));
    const QString text = QString(text_).remove(QLatin1Char('\r'));
    const CaptionFit fit = FitCaption(KitFont("wqy-microhei", 40), text, area.size(), Qt::AlignCenter);
    p.setFont(fit.font);
    p.drawText(area, fit.flags, fit.text);
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}

int WarnBox::execText(const QString& text)
{
    setText(text);
    return exec();
}

int WarnBox::exec()
{
    if (isVisible())
        hide();
    ++modalRuns_;
    QPointer<WarnBox> self(this);
    const int result = ModalBox::exec();
    if (!self)
        return result;
    --modalRuns_;
    showNotices();
    return result;
}

void WarnBox::raiseNotice(const QString& key, const QString& text)
{
    notices_.raise(key, text);
    showNotices();
}

void WarnBox::endNotice(const QString& key)
{
    if (notices_.end(key))
        showNotices();
}

void WarnBox::showNotices()
{
    if (modalRuns_ > 0)
        return;
    if (notices_.empty()) {
        hide();   // also where its window is not on screen
        return;
    }
    setText(notices_.joined());
    show();
    update();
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
