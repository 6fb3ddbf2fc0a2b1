#pragma once
// Temperature cell: a title, the lower alarm bound, the measured value and the
// upper alarm bound in one row. Value and bounds are integers in units of
// 1/divisor (the temperature table uses tenths of a degree with divisor 10);
// type 0 shows them as integers, type 2 as value / divisor.
//
// Both bounds may be set anywhere; CheckRange() (run when a bound field loses
// the focus) clamps each into the cell's limits but does not put them in order.
// Before the first set the value is 0 and the bounds equal the limits.

#include <QString>
#include <QWidget>

class EditTempParam;
class QHBoxLayout;
class QLabel;
class QLineEdit;

class EditTempBox : public QWidget
{
    Q_OBJECT
public:
    // min, max: the limits of both bounds; the third and fourth arguments are unused.
    EditTempBox(int min, int max, int, int, QWidget* parent, const QString& title, QString unit, int type,
                int divisor);

    void setValue(int v);
    int value() const { return value_; }
    // True when lower bound <= value <= upper bound.
    bool judgeValue() const;

    void setValueRange(int lo, int hi);
    // Shows both bounds in their fields.
    void setValueRange();
    void setMinValue(int v);
    void setMaxValue(int v);
    int getMinValue() const { return lowerBound_; }
    int getMaxValue() const { return upperBound_; }
    // Leaves its arguments as they are.
    void valueRange(int& lo, int& hi) const;
    // True when e is the upper bound's field.
    bool checkFocus(QLineEdit* e) const;

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* valueLabel() const { return valueLabel_; }
    EditTempParam* lowerField() const { return lowerField_; }
    EditTempParam* upperField() const { return upperField_; }

signals:
    // Declared for pages that want it; the cell itself never emits it.
    void valueChanged(int value);

public slots:
    void CheckRange();

private:
    QString shown(int v) const;

    QLabel* titleLabel_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    int minLimit_ = 0;
    int maxLimit_ = 0;
    int value_ = 0;
    int divisor_ = 1;
    int type_ = 0;
    QString title_;
    EditTempParam* upperField_ = nullptr;
    EditTempParam* lowerField_ = nullptr;
    int lowerBound_ = 0;
    int upperBound_ = 0;
    QLabel* valueLabel_ = nullptr;
};
