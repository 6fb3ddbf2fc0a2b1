#include "ui/editors/EditParam.h"

#include <QHBoxLayout>
#include <QLabel>

#include <limits>

#include "ui/editors/EditBox.h"
#include "ui/style/KitFont.h"

namespace {
// Keeps typed values inside int: the box clamps them to its range afterwards.
int toInt(qint64 v)
{
    return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}
}

EditParam::EditParam(int flags, QString unit, EditBox* box) : Edit(flags, box, 1), box_(box)
{
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    if (unit.isEmpty())
        return;
    unitLabel_ = new QLabel(unit, this);
    unitLabel_->setFixedSize(unit.length() * unitFontSize_ + 10, 50);
    unitLabel_->setFont(KitFont("wqy-microhei", unitFontSize_));
    unitLabel_->setAlignment(Qt::AlignCenter);
    const QMargins m = textMargins();
    setTextMargins(m.left(), m.top(), unitLabel_->width(), m.bottom());
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(unitLabel_);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(this, SIGNAL(textChanged(QString)), this, SLOT(ChangeLabelP(QString)));
}

void EditParam::addValue(QString key, bool replace)
{
    const qint64 digit = key.toInt();
    if (replace)
        box_->setValue(toInt(digit));
    else
        box_->setValue(toInt(qint64(box_->value()) * 10 + digit));
}

void EditParam::deleteValue(bool&)
{
    box_->setValue(box_->value() / 10);
}

void EditParam::ChangeLabelP(QString text)
{
    if (!unitLabel_)
        return;
    unitLabelX_ = (width() - unitLabel_->width() + int(text.length() * unitFontSize_ * 0.5)) / 2;
    unitLabel_->move(unitLabelX_, 1);
}

void EditParam::focusInEvent(QFocusEvent* event)
{
    Edit::focusInEvent(event);
}

void EditParam::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    Edit::focusOutEvent(event);
}
