#include "settings/HelpWidget.h"

#include <QDir>
#include <QPainter>

#include "app/Globals.h"
#include "ui/controls/ColorButton.h"

int gHelpC = 0;

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, gShowW, gShowH);
    const struct { int row; int x; const char* slot; } buttons[4] = {
        {339, 10, SLOT(SlotLast())}, {340, 165, SLOT(SlotNext())}, {146, 320, SLOT(SlotAlarm())},
        {58, 475, SLOT(SlotReturn())}};
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new ColorButton(gaLanStr[buttons[i].row][gLan], this, 3);
        buttons_[i]->setGeometry(buttons[i].x, 5, 150, 60);
        connect(buttons_[i], SIGNAL(clicked()), this, buttons[i].slot);
    }
    const QDir dir(folder(gLan));
    const QStringList files = dir.entryList({"*.png"}, QDir::Files | QDir::Readable, QDir::Name);
    for (int i = 0; i < files.size() && i < kMaxPages; ++i)
        pages_.append(QPixmap(dir.filePath(files[i])));
}

void HelpWidget::SlotNext()
{
    if (!pages_.isEmpty())
        gHelpC = (gHelpC + 1) % pages_.size();
    update();
}

void HelpWidget::SlotLast()
{
    if (!pages_.isEmpty())
        gHelpC = gHelpC <= 0 ? pages_.size() - 1 : qMin(gHelpC - 1, pages_.size() - 1);
    update();
}

void HelpWidget::SlotAlarm()
{
    gHelpC = kAlarmPage;
    update();
}

void HelpWidget::SlotReturn() { hide(); }

void HelpWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gHelpC >= 0 && gHelpC < pages_.size())
        p.drawPixmap(0, 0, pages_[gHelpC]);
    p.fillRect(QRect(QPoint(0, 0), QPoint(629, 69)), Qt::gray);
}
