#pragma once
// One detection tab of the statistics page: the morning and night shift counts,
// the day's total, NG count and NG rate, and one bar chart per shift, read from
// the statistics store's view set for one camera (8: all) and step (8: all).

#include <QWidget>

class Histogram;
class QLabel;

class CameraStatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    CameraStatisticsWidget(int camera, int detection, QWidget* parent);

    // Re-reads the seven numbers and both charts from the store.
    void updateData();

    int camera() const { return camera_; }
    int detection() const { return detection_; }

    Histogram* morningHistogram = nullptr;
    Histogram* nightHistogram = nullptr;
    QLabel* morningOk = nullptr;
    QLabel* morningNg = nullptr;
    QLabel* nightOk = nullptr;
    QLabel* nightNg = nullptr;
    QLabel* dayTotal = nullptr;
    QLabel* dayNg = nullptr;
    QLabel* ngRate = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label(int row, QSize size, Qt::Alignment align);
    QLabel* value(const char* style);

    int camera_;
    int detection_;
};
