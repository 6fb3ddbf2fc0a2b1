#include "settings/IOWidget.h"

#include <QPainter>
#include <QSignalBlocker>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "settings/IOCheckComBO.h"
#include "ui/controls/CheckBox.h"
#include "settings/WizardParaWidget.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/style/KitFont.h"

namespace {
QString text(int row) { return gaLanStr[row][gLan]; }
}  // namespace

IOWidget::IOWidget(QWidget* parent) : QWidget(parent), settings_(qobject_cast<WizardParaWidget*>(parent))
{
    const int w = parent ? parent->width() : gShowW, h = parent ? parent->height() : gShowH;
    setGeometry(QRect(QPoint(w / 2 - 900, h / 2 - 475), QPoint(w / 2 + 899, h / 2 + 474)));
    if (gpWPara)
        setNameIndices(gpWPara->inputFunc, gpWPara->outputFunc);

    countCombo_ = new ComboBox(this);
    countCombo_->setGeometry(40, 30, 150, 40);
    countCombo_->setFont(KitFont("wqy-microhei", 32));
    countCombo_->setItemHeight(40);
    for (int row = 501; row <= 507; ++row)
        countCombo_->addItem(text(row));
    for (int d = 0; d < 8; ++d) {
        rows_[d] = new IOCheckComBO(this, QString(), 8);
        rows_[d]->setDetection(d);
        rows_[d]->move(30, 100 + 70 * d);
    }
    confirm_ = new ColorButton(text(121), this, 3);
    confirm_->setGeometry(QRect(QPoint(1550, 855), QPoint(1749, 929)));
    reset_ = new ColorButton(text(497), this, 3);
    reset_->setGeometry(QRect(QPoint(1320, 855), QPoint(1519, 929)));
    connect(confirm_, SIGNAL(clicked()), this, SLOT(accept()));
    connect(reset_, SIGNAL(clicked()), this, SLOT(reset()));
    connect(countCombo_, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeDetectNum(int)));
    initIOWidget();
}

void IOWidget::setNameIndices(const int* inputs, const int* outputs)
{
    for (int i = 0; i < 8; ++i) {
        inName_[i] = inputs[i];
        outName_[i] = outputs[i];
    }
}

void IOWidget::initIOWidget()
{
    if (gpWPara) {
        const WizardPara& live = *gpWPara;
        count_ = qBound(2, int(live.ioDetectNum), 8);
        for (int o = 0; o < 8; ++o)
            owner_[o] = live.ioDetectOut[o] >= 0 && live.ioDetectOut[o] < 8 ? live.ioDetectOut[o] : -1;
        for (int d = 0; d < 8; ++d) {
            rows_[d]->setTrigInput(live.ioDetectTrig[d]);
            rows_[d]->setCutMode(live.ioDetectCut[d]);
        }
    }
    {
        const QSignalBlocker block(countCombo_);
        countCombo_->setCurrentIndex(count_ - 2);
    }
    SlotChangeDetectNum(count_ - 2);
    hide();
}

void IOWidget::SlotChangeDetectNum(int index)
{
    if (index < 0)
        return;
    count_ = index + 2;
    for (int d = 0; d < 8; ++d) {
        if (d < count_) {
            rows_[d]->show();
            rows_[d]->SetIONum(count_, d == 0 ? 0 : rows_[d - 1]->trigInput());
        } else {
            rows_[d]->hide();
        }
    }
    ResetOutput();
    ResetIOName();
}

void IOWidget::SlotChangeTrigin(int detection, int input)
{
    if (detection < 7)
        rows_[detection + 1]->updateTriginCombo(input);
}

void IOWidget::exclude(int detection, int output, bool checked)
{
    for (int e = 0; e < count_; ++e) {
        if (e < detection)
            for (int k = output; k < count_; ++k)
                rows_[e]->setCheckdisable(k, !checked);
        else if (e > detection)
            for (int k = 0; k <= output; ++k)
                rows_[e]->setCheckdisable(k, !checked);
    }
}

void IOWidget::SlotClickCheckBox(int detection, int output, int state)
{
    if (output < 0 || output >= 8)
        return;
    const bool checked = state == Qt::Checked;
    if (checked)
        owner_[output] = detection;
    else if (owner_[output] == detection)
        owner_[output] = -1;
    exclude(detection, output, checked);
    if (!checked)
        for (int j = 0; j < count_; ++j)
            for (int m = 0; m < count_; ++m)
                if (rows_[j]->getCheckComboStatus(m))
                    exclude(j, m, true);
}

void IOWidget::ResetOutput()
{
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) {
            // only a box outside the cycle reports its uncheck, releasing its output
            const bool quiet = r < count_ && k < count_;
            const QSignalBlocker block(quiet ? rows_[r]->outputBox(k) : nullptr);
            rows_[r]->setCheckdisable(k, true);
            rows_[r]->setCheckComboStatus(k, false);
        }
    for (int o = 0; o < 8; ++o)
        if (owner_[o] >= 0 && owner_[o] < 8)
            rows_[owner_[o]]->setCheckComboStatus(o, true);
}

void IOWidget::ResetIOName()
{
    for (IOCheckComBO* r : rows_)
        r->resetName();
}

void IOWidget::reset()
{
    for (IOCheckComBO* r : rows_)
        for (int k = 0; k < 8; ++k) {
            r->setCheckdisable(k, true);
            r->setCheckComboStatus(k, false);
        }
}

void IOWidget::accept()
{
    if (owner_[count_ - 1] < 0) {
        if (gpWarnBox) {
            gpWarnBox->setText(text(512));
            gpWarnBox->exec();
        }
        return;
    }
    if (gpWParaBak) {
        WizardPara& bak = *gpWParaBak;
        bak.ioDetectNum = count_;
        for (int d = 0; d < 8; ++d) {
            bak.ioDetectTrig[d] = rows_[d]->trigInput();
            bak.ioDetectCut[d] = rows_[d]->cutMode();
        }
        for (int o = 0; o < 8; ++o)
            bak.ioDetectOut[o] = owner_[o];
    }
    hide();
    if (settings_) {
        if (gpWPara && gpWParaBak && gpWPara->detectModeNew == 4 && gpWParaBak->detectModeNew == 4)
            settings_->ResetReCheck1Text(text(511).arg(text(476 + count_)));
        settings_->DoChangePage();
    }
}

void IOWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG, gpPixmapBG->rect());
    p.setPen(QColor(0, 255, 255));
    p.setFont(KitFont("wqy-microhei", 35));
    const int x = (width() - 500) / 2;
    p.drawText(QRect(QPoint(x, 20), QPoint(x + 499, 69)), Qt::AlignLeft | Qt::AlignVCenter, text(499));
}
