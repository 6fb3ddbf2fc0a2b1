#pragma once
// One camera tab of the statistics page (camera 8: all cameras): a tab for all
// steps of the camera and one per detection step in use.

#include <QTabWidget>
#include <QVector>

class CameraStatisticsWidget;

class CamereaTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    CamereaTabWidget(int camera, QWidget* parent);

    // Refreshes the detection tab on screen.
    void updateData();

    int camera() const { return camera_; }
    // Index 0 all steps (detection 8), index i step i - 1.
    QVector<CameraStatisticsWidget*> detections;

private:
    int camera_;
};
