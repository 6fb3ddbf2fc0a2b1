#pragma once
// The value field of the toolkit's boxes (stepper box, temperature cell):
// centred text, takes the focus on touch, can show a unit inside itself, and
// says focusOut() just before it loses the focus so that its box can check and
// show its value again. What a keypad key does is up to the derived field.

#include <QString>

#include "ui/editors/Edit.h"

class UnitLabel;

class ValueField : public Edit
{
    Q_OBJECT
public:
    // No unit label when unit is empty.
    ValueField(int flags, const QString& unit, QWidget* box);

    UnitLabel* unitLabel() const { return unitLabel_; }

signals:
    void focusOut();

public slots:
    // Moves the unit beside the text (the unit follows text changes by itself).
    void ChangeLabelP(QString text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    UnitLabel* unitLabel_ = nullptr;
};
