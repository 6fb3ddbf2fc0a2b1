#include "settings/IOCheckComBO.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "app/Globals.h"
#include "settings/IONames.h"
#include "settings/IOWidget.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ComboBox.h"
#include "ui/style/KitFont.h"

IOCheckComBO::IOCheckComBO(IOWidget* owner, const QString& caption, int outputs)
    : QWidget(owner), outputs_(qBound(0, outputs, 8)), owner_(owner)
{
    const QFont font = KitFont("wqy-microhei", 28);
    layout_ = new QHBoxLayout(this);
    layout_->setSpacing(10);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    if (!caption.isEmpty()) {
        caption_ = new QLabel(caption, this);
        caption_->setFixedSize(150, 40);
        caption_->setFont(font);
        caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette pal = caption_->palette();
        pal.setColor(QPalette::All, QPalette::WindowText, Qt::yellow);
        caption_->setPalette(pal);
        layout_->addWidget(caption_);
    }
    trigger_ = new ComboBox(this);
    trigger_->setFont(font);
    trigger_->setFixedSize(150, 40);
    trigger_->setItemHeight(40);
    layout_->addWidget(trigger_);
    const char* const clicks[8] = {SLOT(Slotclick0(int)), SLOT(Slotclick1(int)), SLOT(Slotclick2(int)),
                                   SLOT(Slotclick3(int)), SLOT(Slotclick4(int)), SLOT(Slotclick5(int)),
                                   SLOT(Slotclick6(int)), SLOT(Slotclick7(int))};
    for (int k = 0; k < outputs_; ++k) {
        boxes_[k] = new CheckBox(this, OutputFunctionName(owner_ ? owner_->outputNameIndex(k) : k, gLan));
        boxes_[k]->setFixedSize(155, 40);
        layout_->addWidget(boxes_[k]);
        connect(boxes_[k], SIGNAL(stateChanged(int)), this, clicks[k]);
    }
    cut_ = new ComboBox(this);
    cut_->setFont(font);
    cut_->setFixedSize(185, 40);
    cut_->setItemHeight(40);
    for (int row : {474, 475, 523})
        cut_->addItem(gaLanStr[row][gLan]);
    layout_->addWidget(cut_);
    connect(trigger_, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeTrigin(int)));
    connect(cut_, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeCutMode(int)));
    if (owner_) {
        connect(this, SIGNAL(clickeCheckBox(int, int, int)), owner_, SLOT(SlotClickCheckBox(int, int, int)));
        connect(this, SIGNAL(changeTrigin(int, int)), owner_, SLOT(SlotChangeTrigin(int, int)));
    }
}

void IOCheckComBO::setCutMode(int mode)
{
    cutMode_ = mode;
    const QSignalBlocker block(cut_);
    cut_->setCurrentIndex(qBound(0, mode, 2));
}

void IOCheckComBO::fillTrigger(int first)
{
    const QSignalBlocker block(trigger_);
    trigger_->clear();
    if (first < count_) {
        for (int i = first; i < count_; ++i)
            trigger_->addItem(InputFunctionName(owner_ ? owner_->inputNameIndex(i) : i, gLan));
        trigin_ = qBound(first, trigin_, count_ - 1);
        first_ = first;
    } else {
        // nothing from first on: the last input of the cycle alone
        trigger_->addItem(InputFunctionName(owner_ ? owner_->inputNameIndex(count_ - 1) : count_ - 1, gLan));
        trigin_ = first_ = count_ - 1;
    }
    trigger_->setCurrentIndex(trigin_ - first_);
}

void IOCheckComBO::SetIONum(int count, int first)
{
    count_ = qBound(1, count, 8);
    fillTrigger(first);
    for (int k = 0; k < outputs_; ++k)
        boxes_[k]->setVisible(k < count_);
}

void IOCheckComBO::updateTriginCombo(int first)
{
    fillTrigger(first);
    emit changeTrigin(detection_, trigin_);
}

void IOCheckComBO::SlotChangeTrigin(int index)
{
    if (index < 0)
        return;
    trigin_ = first_ + index;
    emit changeTrigin(detection_, trigin_);
}

void IOCheckComBO::Slotclick(int k, int state) { emit clickeCheckBox(detection_, k, state); }

void IOCheckComBO::SlotChangeCutMode(int index) { cutMode_ = index; }

void IOCheckComBO::setCheckdisable(int k, bool enable)
{
    CheckBox* box = outputBox(k);
    if (!box)
        return;
    if (!enable)
        box->setChecked(false);
    box->setCheckable(enable);
    QPalette pal = box->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, enable ? QColor(Qt::yellow) : QColor(Qt::gray));
    box->setPalette(pal);
    update();
}

void IOCheckComBO::setCheckComboStatus(int k, bool checked)
{
    if (CheckBox* box = outputBox(k))
        box->setChecked(checked);
}

bool IOCheckComBO::getCheckComboStatus(int k) const
{
    const CheckBox* box = outputBox(k);
    return box && box->isChecked();
}

bool IOCheckComBO::isCheckEnabled(int k) const
{
    const CheckBox* box = outputBox(k);
    return box && box->isCheckable();
}

void IOCheckComBO::resetName()
{
    for (int j = 0; j < count_; ++j) {
        if (j < trigger_->count())
            trigger_->setItemText(j, InputFunctionName(owner_ ? owner_->inputNameIndex(first_ + j) : first_ + j, gLan));
        if (j < outputs_)
            boxes_[j]->setText(OutputFunctionName(owner_ ? owner_->outputNameIndex(j) : j, gLan));
    }
}
