#include "settings/CustomIONameWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "settings/IONames.h"
#include "settings/IOWidget.h"
#include "settings/WizardParaWidget.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/style/KitFont.h"

CustomIONameWidget::CustomIONameWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    if (gpWin)
        settings_ = qobject_cast<WizardParaWidget*>(gpWin->pages[9]);
    io_ = settings_ ? settings_->ioWidget() : nullptr;

    grid_ = new QGridLayout(this);
    grid_->setSpacing(10);
    grid_->setSizeConstraint(QLayout::SetFixedSize);
    QPalette yellow = palette();
    yellow.setColor(QPalette::All, QPalette::WindowText, Qt::yellow);
    const QFont font = KitFont("wqy-microhei", 30);
    auto label = [&](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFixedSize(180, 60);
        l->setFont(font);
        l->setPalette(yellow);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto combo = [&](int names, QString (*name)(int, int)) {
        auto* c = new ComboBox(this);
        c->setFixedSize(180, 60);
        c->setFont(font);
        for (int k = 0; k < names; ++k)
            c->addItem(name(k, gLan));
        return c;
    };
    const int lan = qBound(0, gLan, 3);
    for (int i = 0; i < 8; ++i) {
        inputLabels_[i] = label(gCustomInputName[i][lan]);
        inputs_[i] = combo(16, InputFunctionName);
        outputLabels_[i] = label(gCustomOutputName[i][lan]);
        outputs_[i] = combo(14, OutputFunctionName);
        grid_->addWidget(inputLabels_[i], 0, i);
        grid_->addWidget(inputs_[i], 1, i);
        grid_->addWidget(outputLabels_[i], 2, i);
        grid_->addWidget(outputs_[i], 3, i);
    }
    confirm_ = new ColorButton(gaLanStr[121][gLan], this, 3);
    confirm_->setFixedSize(180, 70);
    grid_->addWidget(confirm_, 4, 7);
    connect(confirm_, SIGNAL(clicked()), this, SLOT(accept()));
    show();
}

void CustomIONameWidget::init()
{
    if (!io_)
        return;
    for (int i = 0; i < 8; ++i) {
        inputs_[i]->setCurrentIndex(io_->inputNameIndex(i));
        outputs_[i]->setCurrentIndex(io_->outputNameIndex(i));
    }
}

void CustomIONameWidget::accept()
{
    int inputs[8], outputs[8];
    for (int i = 0; i < 8; ++i) {
        inputs[i] = inputs_[i]->currentIndex();
        outputs[i] = outputs_[i]->currentIndex();
        if (gpWParaBak) {
            gpWParaBak->inputFunc[i] = inputs[i];
            gpWParaBak->outputFunc[i] = outputs[i];
        }
    }
    hide();
    if (io_) {
        io_->setNameIndices(inputs, outputs);
        io_->ResetIOName();
    }
    if (settings_)
        settings_->show();
}

void CustomIONameWidget::showEvent(QShowEvent* event)
{
    if (QWidget* p = parentWidget())
        move((p->width() - width()) / 2, (p->height() - height()) / 2);
    QWidget::showEvent(event);
}

void CustomIONameWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG, gpPixmapBG->rect());
}
