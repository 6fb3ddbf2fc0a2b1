#include "ui/editors/EditTempBox.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/editors/EditTempParam.h"
#include "ui/style/KitFont.h"

namespace {
int clamped(int v, int lo, int hi)
{
    // Never asserts, whatever order the limits come in.
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

void paintBlack(QLabel* label)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::black);
    label->setPalette(pal);
}
}

EditTempBox::EditTempBox(int min, int max, int, int, QWidget* parent, const QString& title, QString unit, int type,
                         int divisor)
    : QWidget(parent),
      minLimit_(min),
      maxLimit_(max),
      divisor_(divisor > 0 ? divisor : 1),
      type_(type),
      title_(title),
      lowerBound_(min),
      upperBound_(max)
{
    const QFont font = KitFont("wqy-microhei", 27);

    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFixedSize(135, 50);
    titleLabel_->setAlignment(Qt::AlignCenter);

    lowerField_ = new EditTempParam(9, unit, this);
    lowerField_->setFixedSize(150, 50);
    lowerField_->setFrame(true);

    valueLabel_ = new QLabel(this);
    valueLabel_->setFixedSize(135, 50);
    valueLabel_->setAlignment(Qt::AlignCenter);

    upperField_ = new EditTempParam(9, unit, this);
    upperField_->setFixedSize(150, 50);
    upperField_->setFrame(true);

    for (QWidget* w : std::initializer_list<QWidget*>{titleLabel_, lowerField_, valueLabel_, upperField_})
        w->setFont(font);
    paintBlack(titleLabel_);
    paintBlack(valueLabel_);

    connect(lowerField_, SIGNAL(focusOut()), this, SLOT(CheckRange()));
    connect(upperField_, SIGNAL(focusOut()), this, SLOT(CheckRange()));

    layout_ = new QHBoxLayout(this);
    layout_->addWidget(titleLabel_);
    layout_->addWidget(lowerField_);
    layout_->addWidget(valueLabel_);
    layout_->addWidget(upperField_);
    layout_->setSpacing(10);
    layout_->setSizeConstraint(QLayout::SetFixedSize);

    setValueRange();
}

QString EditTempBox::shown(int v) const
{
    if (type_ == 2)
        return QString::number(double(v) / divisor_, 'g', 6);
    return QString::number(v);
}

void EditTempBox::setValue(int v)
{
    value_ = v;
    if (type_ == 0 || type_ == 2)
        valueLabel_->setText(shown(v));
}

bool EditTempBox::judgeValue() const
{
    return lowerBound_ <= value_ && value_ <= upperBound_;
}

void EditTempBox::setValueRange(int lo, int hi)
{
    lowerBound_ = lo;
    upperBound_ = hi;
    setValueRange();
}

void EditTempBox::setValueRange()
{
    lowerField_->setText(shown(lowerBound_));
    upperField_->setText(shown(upperBound_));
}

void EditTempBox::setMinValue(int v)
{
    lowerBound_ = v;
    lowerField_->setText(shown(v));
}

void EditTempBox::setMaxValue(int v)
{
    upperBound_ = v;
    upperField_->setText(shown(v));
}

void EditTempBox::valueRange(int&, int&) const {}

bool EditTempBox::checkFocus(QLineEdit* e) const
{
    return e == upperField_;
}

void EditTempBox::CheckRange()
{
    lowerBound_ = clamped(lowerBound_, minLimit_, maxLimit_);
    upperBound_ = clamped(upperBound_, minLimit_, maxLimit_);
    setValueRange();
}
