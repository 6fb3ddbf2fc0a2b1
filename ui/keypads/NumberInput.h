#pragma once
// The shared digit keypad (gpNumPad): ten digit keys, back-space and confirm.
// It types into the main window's current edit. On a password edit its digit
// keys are shuffled every time it opens.

#include <QVector>
#include <QWidget>

class ColorButton;
class QButtonGroup;

class NumberInput : public QWidget
{
    Q_OBJECT
public:
    explicit NumberInput(QWidget* parent);
    ~NumberInput() override;

    // 0..9 digit keys (group ids), 10 confirm, 11 back-space.
    ColorButton* key(int i) const { return keys_[i]; }
    bool replaceFlag() const { return replace_; }

signals:
    void chkpassword();

public slots:
    void setContent(int id);
    void eraseContent();
    void eraseAll();
    void HideUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* group_ = nullptr;
    ColorButton* keys_[12] = {};
    bool replace_ = true;
};

// The ten digits 0..9 in random order.
QVector<int> genRandomNumber();

// Background and frame shared by both keypads.
void paintKeypad(QWidget* pad, const QRect& area);
