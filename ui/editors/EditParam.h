#pragma once
// The value field of a stepper box: keypad input goes into the box's integer
// value instead of into the field's text. It can show a unit inside the field.

#include <QString>

#include "ui/editors/Edit.h"

class EditBox;
class QLabel;

class EditParam : public Edit
{
    Q_OBJECT
public:
    EditParam(int flags, QString unit, EditBox* box);

    // replace: value := digit; otherwise value := value x 10 + digit (non-number: 0).
    void addValue(QString key, bool replace) override;
    // value := value / 10 (truncating toward zero); the empty flag is not touched.
    void deleteValue(bool& empty) override;

    QLabel* unitLabel() const { return unitLabel_; }

signals:
    void focusOut();

public slots:
    void ChangeLabelP(QString text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    EditBox* box_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    int unitFontSize_ = 27;
    int unitLabelX_ = 0;
};
