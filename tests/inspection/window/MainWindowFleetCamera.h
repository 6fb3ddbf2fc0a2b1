#pragma once
// A camera family for main-window tests: a preset number of found cameras, chosen
// ones that fail to open, and a switch that makes a camera stop delivering.

#include <QList>
#include <QPointer>

#include "tools/fixtures/StubCamera.h"

class FleetCamera : public StubCamera
{
    Q_OBJECT
public:
    static constexpr const char* kIID = "fleetcamera_IID";

    // What the kind does; reset by install().
    struct Plan
    {
        int found = 0;             // cameras FindCameras reports
        QList<int> failOpen;       // enumeration indexes whose CameraOpen fails
        bool restartAnswer = true; // what CameraRestart reports
        int width = 64, height = 48;
    };
    // Makes the fake kind the only camera family discovery searches.
    static void install(const Plan& plan);
    // Restores the default families.
    static void uninstall();
    static Plan& plan();
    // Cameras made for views, by enumeration index (null when not made or gone).
    static FleetCamera* camera(int index);

    explicit FleetCamera(int index = -1);
    ~FleetCamera() override;

    // The camera stops delivering and reports itself disconnected.
    void unplug();
    // One frame arrives.
    void deliver();

    int restarts = 0;
    int speedChanges = 0;

    bool CameraOpen() override;
    bool CameraRestart() override;
    void CameraSetSpeed(int) override { ++speedChanges; }
    QList<cameraInfo> FindCameras() override;
    int FindCamerasCount(bool) override { return plan().found; }
    CameraInterface* CreateNewCamera(cameraInfo record) override;

private:
    int index_;
};
