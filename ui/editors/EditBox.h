#pragma once
// Stepper box of the numeric settings: a title, the value field and four
// auto-repeat buttons -5, -1, +1, +5. The value is clamped to [minimum,
// maximum]; with use0 the value 0 (meaning off) may stand below the minimum.
// Type 0 shows the integer, type 2 the value divided by the divisor.

#include <QColor>
#include <QString>
#include <QWidget>

class ColorButton;
class EditParam;
class QHBoxLayout;
class QLabel;

class EditBox : public QWidget
{
    Q_OBJECT
public:
    EditBox(int min, int max, QWidget* parent, const QString& title, QString unit, int type, int divisor);

    void setUse0(bool use0) { use0_ = use0; }
    bool use0() const { return use0_; }
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int divisor() const { return divisor_; }

    EditParam* field() const { return field_; }
    QLabel* titleLabel() const { return titleLabel_; }
    // 0: +1, 1: -1, 2: +5, 3: -5
    ColorButton* stepButton(int i) const { return buttons_[i]; }

signals:
    void valueChanged(int value);

public slots:
    void AddOne();
    void SubOne();
    void AddFive();
    void SubFive();
    int value();
    // Stores the value without check, display or signal.
    void setInputValue(int value);
    // Stores the value, then clamps, shows and signals.
    void setValue(int value);
    // Shows the value in the field.
    void setValue();
    void CheckRange();
    void setText(QString text);
    int getType();
    // Hides the four step buttons.
    void setSampleShow();
    void setLabelColor(QColor c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(int delta);

    EditParam* field_ = nullptr;
    ColorButton* buttons_[4] = {};
    QLabel* titleLabel_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    int min_ = 0;
    int max_ = 0;
    int value_ = 0;
    bool use0_ = false;
    int divisor_ = 1;
    int type_ = 0;
    QString title_;
};
