#pragma once
// The value field of a stepper box: keypad input goes into the box's integer
// value instead of into the field's text. It can show a unit inside the field.

#include <QString>

#include "ui/editors/ValueField.h"

class EditBox;

class EditParam : public ValueField
{
    Q_OBJECT
public:
    EditParam(int flags, QString unit, EditBox* box);

    // The box's value takes the digit (typedValue); the box clamps it.
    void addValue(QString key, bool replace) override;
    // value := value / 10 (truncating toward zero); the empty flag is not touched.
    void deleteValue(bool& empty) override;

private:
    EditBox* box_ = nullptr;
};
