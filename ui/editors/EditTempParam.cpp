#include "ui/editors/EditTempParam.h"

#include "ui/editors/EditTempBox.h"

EditTempParam::EditTempParam(int flags, QString unit, EditTempBox* box) : ValueField(flags, unit, box), box_(box) {}

void EditTempParam::addValue(QString key, bool replace)
{
    if (box_->checkFocus(this))
        box_->setMaxValue(typedValue(box_->getMaxValue(), key, replace));
    else
        box_->setMinValue(typedValue(box_->getMinValue(), key, replace));
}
