#pragma once
// Question box with a selector of the number of touch-calibration points.

#include "ui/boxes/ChooseBox.h"

class ComboBox;

class ChooseCaliNumWidget : public ChooseBox
{
    Q_OBJECT
public:
    explicit ChooseCaliNumWidget(QWidget* parent);

    ComboBox* pointCount() const { return combo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComboBox* combo_ = nullptr;
};
