#pragma once
// Mould-temperature table: eight temperature cells (zones 1 to 4 in the left
// column, 5 to 8 in the right), each with its lower and upper alarm bound.
//
// Units: cell values and bounds are tenths of a degree (the cells' limits 0 to
// 1000 are 0 to 100.0 degrees), and so are the parameters tempStatMin and
// tempStatMax that hold the bounds. Showing the page loads the bounds from the
// live record gpWPara; hiding it writes them back and saves the record.

#include <QWidget>

class EditTempBox;

class TemperatureStatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kZones = 8;

    explicit TemperatureStatisticsWidget(QWidget* parent);

    // values: eight temperatures in degrees, zone 0 to 7; each cell gets the
    // value in tenths, truncated toward zero.
    void updateTemp(float* values);
    // lowest := min(999999, values), highest := max(0, values).
    void clacTemp(float* values);
    // True when at least one cell's value lies outside its bounds.
    bool judgeTemperature() const;

    float lowest() const { return lowest_; }
    float highest() const { return highest_; }
    EditTempBox* cell(int zone) const { return cells_[zone]; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadBounds();

    EditTempBox* cells_[kZones] = {};
    float lowest_ = 0;
    float highest_ = 0;
};
