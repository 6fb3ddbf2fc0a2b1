#pragma once
// The multiple-detection IO settings page of the settings dialog: 2 to 8
// detections per cycle, each with its trigger input, the outputs it drives and
// its cut mode (one IOCheckComBO row each). Each output has at most one driving
// detection, and output numbers grow with the detection number. Confirm writes
// the map into the edit copy; the settings dialog's Confirm commits it.

#include <QWidget>

class ColorButton;
class ComboBox;
class IOCheckComBO;
class WizardParaWidget;

class IOWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IOWidget(QWidget* parent);

    // Loads the map from the live record and rebuilds the rows, then hides.
    void initIOWidget();

    int detections() const { return count_; }
    int outputOwner(int o) const { return o >= 0 && o < 8 ? owner_[o] : -1; }
    IOCheckComBO* row(int d) const { return d >= 0 && d < 8 ? rows_[d] : nullptr; }
    ComboBox* countCombo() const { return countCombo_; }
    ColorButton* confirmButton() const { return confirm_; }
    ColorButton* resetButton() const { return reset_; }

    // The working copy of the function-name indices of the physical inputs and outputs.
    int inputNameIndex(int i) const { return i >= 0 && i < 8 ? inName_[i] : 0; }
    int outputNameIndex(int o) const { return o >= 0 && o < 8 ? outName_[o] : 0; }
    void setNameIndices(const int* inputs, const int* outputs);

public slots:
    void SlotChangeDetectNum(int index);
    void SlotChangeTrigin(int detection, int input);
    void SlotClickCheckBox(int detection, int output, int state);
    void ResetOutput();
    void ResetIOName();
    void reset();
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Box `output` of `detection` checked or not: the other active rows' boxes
    // that would break the order are disabled or enabled again.
    void exclude(int detection, int output, bool checked);

    ComboBox* countCombo_ = nullptr;
    ColorButton* reset_ = nullptr;
    ColorButton* confirm_ = nullptr;
    IOCheckComBO* rows_[8] = {};
    WizardParaWidget* settings_ = nullptr;
    int count_ = 2;
    int owner_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int inName_[8] = {};
    int outName_[8] = {};
};
