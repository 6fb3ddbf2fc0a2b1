#pragma once
// The client of one network smart camera: a control link to port 10401 for
// parameters and commands (made once, in the constructor), a picture link to
// port 10402 that the ImageThread keeps and polls, the camera's parameter cache
// (CameraParam) and its picture format (CameraImage).

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <opencv2/core.hpp>

#include "devices/KelCameraCore/CameraImage.h"
#include "devices/KelCameraCore/CameraParam.h"
#include "devices/KelCameraCore/KelCameraTypes.h"
#include "devices/KelCameraCore/TcpManager_Client.h"

class ImageThread;

class KelCamera : public QObject, public CameraParam, public CameraImage
{
    Q_OBJECT
public:
    static constexpr int kControlPort = 10401;
    static constexpr int kPicturePort = 10402;

    // Copies the record, connects the control link to its ipAddress and reads the
    // parameters; controlLinkUp tells whether the camera is usable.
    explicit KelCamera(tKelCameraDevInfo* info);
    // Stops the image thread and waits until its loop has ended.
    ~KelCamera() override;

    // Longest wait of start() for the image thread of the last stop to end: one
    // pass (a picture wait of 500 ms and a connection attempt).
    static constexpr int kStopWaitMs = 3000;

    // {"play": 1}, then the image thread runs; the reply's "play" (0 without).
    // -3 (nothing sent) when the thread of the last stop did not end in kStopWaitMs.
    int start();
    // The thread stops after its pass and {"play": 0} goes out when the control
    // link is up; -2 when the picture link is down, else the reply's "play".
    int stop();
    // -2 without control link; else {"aiqWorkingMode": on}, the reply's value.
    int setHDR(bool on);
    // {name: value} when the control link is up; 0.
    int commonCall(char const* name, char* buffer, unsigned value);
    // Refreshes the cache and copies the named parameters (checkParams); out stays
    // without control link.
    void requestGetParams(QStringList names, QMap<QString, QVariant>& out, bool full);
    // The camera's "result" map of the new values; empty without control link.
    QMap<QString, QVariant> requestSetParams(QMap<QString, QVariant> params);

    // The camera's address and uuid, read within their 32 bytes.
    QString ipAddress() const;
    QString cameraUuid() const;

public slots:
    // -1 while the picture link is down. Otherwise one picture request on
    // pictureClient, which connects to port 10402 on first use and again after
    // its session died: 0, or -12 not answered.
    int requestImage(cv::Mat& image, QJsonObject& imageHead, int timeout);
    void recvImage(cv::Mat image);

public:
    void (*imageCallback)(cv::Mat, void*) = nullptr;
    void* imageUserData = nullptr;
    void (*statusCallback)(unsigned, unsigned, void*) = nullptr;
    void* statusUserData = nullptr;
    TcpManager_Client controlClient;
    TcpManager_Client pictureClient;
    ImageThread* imageThread = nullptr;
    bool controlLinkUp = false;
    std::atomic<bool> pictureLinkUp{false};
    tKelCameraDevInfo devInfo;
};

// A field of the camera record as text: at most its 32 bytes, up to the first zero.
QString devInfoText(const char (&field)[32]);
