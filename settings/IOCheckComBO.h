#pragma once
// One detection's row of the IO settings dialog: its trigger input (offered from
// the previous detection's input on, so detections trigger in input order), the
// outputs it drives (one check box per output) and its cut mode.

#include <QWidget>

class CheckBox;
class ComboBox;
class IOWidget;
class QHBoxLayout;
class QLabel;

class IOCheckComBO : public QWidget
{
    Q_OBJECT
public:
    IOCheckComBO(IOWidget* owner, const QString& caption, int outputs);

    void setDetection(int d) { detection_ = d; }
    int detection() const { return detection_; }
    int trigInput() const { return trigin_; }
    void setTrigInput(int input) { trigin_ = input; }
    int firstInput() const { return first_; }
    int cutMode() const { return cutMode_; }
    void setCutMode(int mode);

    // Offers inputs first..count-1 and shows check boxes 0..count-1.
    void SetIONum(int count, int first);
    // Offers inputs from first on, keeps a selection at or after it, and passes
    // the selection on (changeTrigin).
    void updateTriginCombo(int first);
    void setCheckdisable(int k, bool enable);
    void setCheckComboStatus(int k, bool checked);
    bool getCheckComboStatus(int k) const;
    bool isCheckEnabled(int k) const;
    void resetName();

    ComboBox* triggerCombo() const { return trigger_; }
    ComboBox* cutCombo() const { return cut_; }
    CheckBox* outputBox(int k) const { return k >= 0 && k < 8 ? boxes_[k] : nullptr; }

signals:
    void clickeCheckBox(int detection, int output, int state);
    void changeTrigin(int detection, int input);

public slots:
    void SlotChangeTrigin(int index);
    void Slotclick0(int state) { Slotclick(0, state); }
    void Slotclick1(int state) { Slotclick(1, state); }
    void Slotclick2(int state) { Slotclick(2, state); }
    void Slotclick3(int state) { Slotclick(3, state); }
    void Slotclick4(int state) { Slotclick(4, state); }
    void Slotclick5(int state) { Slotclick(5, state); }
    void Slotclick6(int state) { Slotclick(6, state); }
    void Slotclick7(int state) { Slotclick(7, state); }
    void SlotChangeCutMode(int index);

private:
    void Slotclick(int k, int state);
    // Refills the trigger combo from first (signals blocked) and selects the input.
    void fillTrigger(int first);

    QLabel* caption_ = nullptr;
    ComboBox* trigger_ = nullptr;
    ComboBox* cut_ = nullptr;
    CheckBox* boxes_[8] = {};
    int outputs_ = 8;
    IOWidget* owner_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    int detection_ = 0;
    int trigin_ = 0;
    int first_ = 0;
    int count_ = 8;
    int cutMode_ = 0;
};
