#pragma once
// A network smart camera for the tests: the project's server reactors on
// ADDRESS:10401 (parameters and commands) and ADDRESS:10402 (pictures), answering
// in their worker threads. getparams answers with params(); setparams and
// commands echo what was sent as their "result"; getpic answers with a 2 x 3
// blue BGR picture and a JSON part "head" = {"mediaType": 1}. Each behaviour can
// be changed while it runs.

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <opencv2/core.hpp>

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/tcp/TcpServReactor.h"

class FakeSmartCamera
{
public:
    enum PictureMode { Picture = 0, NoPicture = 1, Silent = 2 };

    explicit FakeSmartCamera(const QString& address);
    ~FakeSmartCamera();

    bool listening() const;
    QString address() const { return address_; }

    void setParams(const QJsonObject& params);
    std::atomic<bool> answerControl{true};  // false: control requests get no answer
    std::atomic<bool> withResult{true};     // false: answers carry no "result"
    std::atomic<int> pictureMode{Picture};

    // Requests that came, in order.
    QList<CTask_FormData> controlRequests();
    int pictureRequests();
    // The picture port's connected sessions; closing them ends the client's session.
    int pictureSessions();
    void closePictureSessions();
    // The picture port closes for good (its sessions end, new connections are refused).
    void stopPictures();

    static cv::Mat bluePicture();

private:
    void onControl(const CTask_FormData& request);
    void onPicture(const CTask_FormData& request);
    static void answer(ORVC::TcpReactor& reactor, const CTask_FormData& request, const QJsonObject* result);

    QString address_;
    ORVC::TcpServReactor control_;
    ORVC::TcpServReactor picture_;
    QMutex mutex_;
    QJsonObject params_;
    QList<CTask_FormData> controlRequests_;
    int pictureRequests_ = 0;
    bool listening_ = false;
};
