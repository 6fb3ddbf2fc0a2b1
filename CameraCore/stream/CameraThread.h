#pragma once
// A thread of a camera view for stream cameras; it does nothing yet.

#include <QThread>

class CameraThread : public QThread
{
    Q_OBJECT
public:
    // The view (a CammerWidget) becomes the parent and is kept.
    explicit CameraThread(QObject* view);

    QObject* view;

protected:
    void run() override;
};
