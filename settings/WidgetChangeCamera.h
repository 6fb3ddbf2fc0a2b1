#pragma once
// The camera numbering dialog (page 13 of the main window): for each camera, in
// screen order, the operator picks the number it is to have. Confirm refuses a
// number chosen twice; otherwise it stores each camera's serial number in the
// slot of its number (gCamNO, SaveSN) and hands over to the settings dialog's
// shut-down command, as the new order applies from the next start.

#include <QWidget>

class ColorButton;
class ComboBox;

class WidgetChangeCamera : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetChangeCamera(QWidget* parent);

    ComboBox* numberBox(int camera) const { return camera >= 0 && camera < 8 ? boxes_[camera] : nullptr; }
    ColorButton* confirmButton() const { return confirm_; }

    // The first number chosen twice (1-based), 0 when every number is distinct.
    static int RepeatedNumber(const int* numbers, int count);

public slots:
    void SetCameraNO(int camera, int index);
    void SetCameraNO0(int index) { SetCameraNO(0, index); }
    void SetCameraNO1(int index) { SetCameraNO(1, index); }
    void SetCameraNO2(int index) { SetCameraNO(2, index); }
    void SetCameraNO3(int index) { SetCameraNO(3, index); }
    void SetCameraNO4(int index) { SetCameraNO(4, index); }
    void SetCameraNO5(int index) { SetCameraNO(5, index); }
    void SetCameraNO6(int index) { SetCameraNO(6, index); }
    void SetCameraNO7(int index) { SetCameraNO(7, index); }
    void SlotOK();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComboBox* boxes_[8] = {};
    ColorButton* confirm_ = nullptr;
};
