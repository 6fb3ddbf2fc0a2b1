#include "inspection/window/IOStatusWidget.h"

#include <QPainter>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/ScreenLayout.h"
#include "settings/WizardParaWidget.h"
#include "ui/style/KitFont.h"

using namespace IOPanelLayout;

namespace {
constexpr int kRowGroup = 557;
constexpr int kRowUnlogged = 156;
constexpr int kRowLogged = 308;
constexpr int kRowTimeCycle = 110;
const char* const kFont = "wqy-microhei";
}

IOStatusWidget::IOStatusWidget(RoVaRudazo* parent) : QWidget(parent), win_(parent)
{
    setGeometry(panelGeometry(gShowW, gShowH));
}

void IOStatusWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int bottom = height() - 1;
    const WizardPara* para = gpWPara;
    const bool ngShown = para && para->isEjectorPulseNG != 0;

    // lamps: physical levels of inputs 0-3 and outputs 0-3 (0-7 with the NG outputs)
    const int lampCount = ngShown ? kSlots : 8;
    for (int slot = 0; slot < lampCount; ++slot) {
        bool on = false;
        if (gpControlIO)
            on = slot < 4 ? gpControlIO->IOState(0, slot) : gpControlIO->IOState(1, slot - 4);
        const QPixmap* lamp = gpPixmapOUT[on ? 1 : 0];
        if (lamp && !lamp->isNull())
            p.drawPixmap(lampRect(slot, bottom), *lamp, lamp->rect());
    }

    // names under the lamps; the NG outputs have fixed labels
    p.setFont(KitFont(kFont, kNameSize));
    p.setPen(QColor(0, 255, 255));
    for (int slot = 0; slot < lampCount; ++slot) {
        const QString name = slot < 8 ? gaName[slot] : QString(" N %1 ").arg(slot - 7);
        p.drawText(nameBox(slot, bottom), Qt::AlignCenter, name);
    }

    // active parameter group (not the factory group), login state (only with
    // password protection), time and the last cycle time
    const auto* settings = win_ ? qobject_cast<const WizardParaWidget*>(win_->pages[9]) : nullptr;
    const QString group = settings && para ? settings->groupName(para->paraGroupIndex) : QString();
    const bool loginShown = para && para->isPswUsed != 0;
    const TextPlaces at = textPlaces(ngShown, group, loginShown, gLan);
    if (at.group >= 0) {
        p.setFont(KitFont(kFont, kGroupSize));
        p.setPen(QColor(Qt::red));
        p.drawText(at.group, kTextBaseline, gaLanStr[kRowGroup][gLan] + group);
    }
    p.setFont(KitFont(kFont, kStateSize));
    if (at.login >= 0) {
        const bool loggedOut = !win_ || win_->loginLevel == 0;
        p.setPen(QColor(loggedOut ? Qt::red : Qt::green));
        p.drawText(at.login, kTextBaseline, gaLanStr[loggedOut ? kRowUnlogged : kRowLogged][gLan]);
    }
    p.setPen(QColor(Qt::green));
    const QString now = Clock::now().toString("yyyy-MM-dd hh.mm.ss");
    p.drawText(at.time, kTextBaseline, gaLanStr[kRowTimeCycle][gLan].arg(now, cycleSeconds(win_ ? win_->cycleTime : 0)));
}

void IOStatusWidget::mousePressEvent(QMouseEvent*)
{
    if (win_)
        win_->loginLevel = 0;
    update();
}
