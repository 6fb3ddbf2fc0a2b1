#pragma once
// Integer handles of the smart-camera API: each opened KelCamera gets the next
// number not yet issued (1, 2, ...; never reused in the process). The manager
// owns the cameras.

#include <QMap>
#include <QObject>

class KelCamera;

class HandleManager : public QObject
{
    Q_OBJECT
public:
    static HandleManager* instance;  // created by the first handle-based API call
    static int handle;               // the last handle issued

    explicit HandleManager(QObject* parent = nullptr);
    // Deletes the cameras still registered.
    ~HandleManager() override;

    // Registers camera under the next handle; 0.
    int addHandle(KelCamera* camera, int& handle);
    KelCamera* getCamera(int handle);
    // 0 when the handle is registered, else -1.
    int getCamera(KelCamera* camera, int handle);
    // Deletes the camera, removes the handle and sets it to -1: 0; -1 for an
    // unknown handle (left as it was).
    int deleteHandle(int& handle);
    int deleteHandle(KelCamera* camera, int& handle);

    QMap<int, KelCamera*> map;
};
