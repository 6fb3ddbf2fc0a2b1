#pragma once
// The value field of a stepper box: keypad input goes into the box's integer
// value instead of into the field's text. It can show a unit inside the field.

#include <QString>

#include "ui/Edit.h"

class EditBox;
class UnitLabel;

class EditParam : public Edit
{
    Q_OBJECT
public:
    EditParam(int flags, QString unit, EditBox* box);

    // The box's value takes the digit (typedValue); the box clamps it.
    void addValue(QString key, bool replace) override;
    // value := value / 10 (truncating toward zero); the empty flag is not touched.
    void deleteValue(bool& empty) override;

    UnitLabel* unitLabel() const { return unitLabel_; }

signals:
    void focusOut();

public slots:
    // Moves the unit beside the text (the unit follows text changes by itself).
    void ChangeLabelP(QString text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    EditBox* box_ = nullptr;
    UnitLabel* unitLabel_ = nullptr;
};
