#include "ui/editors/EditParam.h"

#include "ui/editors/EditBox.h"

EditParam::EditParam(int flags, QString unit, EditBox* box) : ValueField(flags, unit, box), box_(box) {}

void EditParam::addValue(QString key, bool replace)
{
    box_->setValue(typedValue(box_->value(), key, replace));
}

void EditParam::deleteValue(bool&)
{
    box_->setValue(box_->value() / 10);
}
