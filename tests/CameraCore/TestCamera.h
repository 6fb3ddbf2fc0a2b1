#pragma once
// A camera kind for tests: no device, a preset list of found cameras, and direct
// access to the shared frame state of the driver base.

#include <QStringList>

#include "tools/fixtures/StubCamera.h"

class TestCamera : public StubCamera
{
    Q_OBJECT
public:
    // findLog: FindCameras appends the kind identifier to it.
    explicit TestCamera(const QString& iid = "testcamera_IID", const QList<cameraInfo>& found = {},
                        QStringList* findLog = nullptr);

    void Prepare(int w, int h, bool color);
    void SetFrameCount(quint32 count) { frameCount = count; }

    QList<cameraInfo> FindCameras() override;
    CameraInterface* CreateNewCamera(cameraInfo record) override;

private:
    QStringList* findLog;
};
