#pragma once
// A bound field of a temperature cell: keypad digits go straight into the cell's
// lower or upper alarm bound (whichever this field is) instead of into the text,
// and the bound is shown at once; clamping waits for the cell's CheckRange().
// Back-space only shortens the text (the edit's own), the bound keeps its value
// until the next digit or the next CheckRange() shows it again.

#include <QString>

#include "ui/editors/ValueField.h"

class EditTempBox;

class EditTempParam : public ValueField
{
    Q_OBJECT
public:
    EditTempParam(int flags, QString unit, EditTempBox* box);

    // bound := digit (replace) or bound x 10 + digit, held inside int's range.
    void addValue(QString key, bool replace) override;

private:
    EditTempBox* box_ = nullptr;
};
