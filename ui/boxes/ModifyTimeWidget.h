#pragma once
// Date-and-time box: the question box's frame and buttons around a date and
// time editor; exec() returns 1 only through Confirm.

#include "ui/boxes/ChooseBox.h"

class EditDateTime;

class ModifyTimeWidget : public ChooseBox
{
    Q_OBJECT
public:
    explicit ModifyTimeWidget(QWidget* parent);

    EditDateTime* editor() const { return editor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditDateTime* editor_ = nullptr;
};
