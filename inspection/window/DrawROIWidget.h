#pragma once
// The region and template editor (page 8 of the main window; its panel comes later).

#include <QImage>
#include <QString>
#include <QWidget>

class QComboBox;

class DrawROIWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DrawROIWidget(QWidget* parent);

    // Opens region editing on the current camera.
    void Reset(bool keep);
    // Leaves the editor (also when an OK re-detection clears the alarm).
    void Restart();
    // Picture source of the editor.
    void setSource(int source);

    // Record browsing, read by the camera views.
    int recordCamera = 0;
    int recordStep = 0;
    int recordCount = 0;
    int recordOk = 0;
    int recordIndex = 0;
    QString recordName;
    QImage recordImage;

    // Camera selector; a camera view sets it to itself when it is chosen in the
    // alarm view on the live picture.
    QComboBox* cameraCombo = nullptr;

public slots:
    // "End Polygon": while a polygon is drawn it becomes a region (the camera view's
    // SavePolygon); otherwise the polygon tool is armed.
    void SlotDrawPloygn();
    void SlotTempDeleteAll();
    // "Re-detected": the current step again on the cameras (the pass presses it
    // while an alarm stands and the door or ejector input asks for it).
    void SlotReCheck();
};
