/*
 * Plays the camera's side of the protocol: each of the two server reactors hands its requests to a
 * handler over a direct connection, so the handler runs in whichever thread emits the signal.
 * Answers go back through the same reactor and carry the request's uuid and sessionIndex. The
 * mutex guards the parameters, the recorded requests and the picture count, which handlers and the
 * test thread share; the behaviour switches are atomics and need no lock.
 */
#include "tests/devices/smartcam/FakeSmartCamera.h"

FakeSmartCamera::FakeSmartCamera(const QString& address) : address_(address)
{
    QObject::connect(&control_, &ORVC::TcpReactor::sigRequest, &control_,
                     [this](const CTask_FormData& r) { onControl(r); }, Qt::DirectConnection);
    QObject::connect(&picture_, &ORVC::TcpReactor::sigRequest, &picture_,
                     [this](const CTask_FormData& r) { onPicture(r); }, Qt::DirectConnection);
    listening_ = control_.reAction(QHostAddress(address), 10401) && picture_.reAction(QHostAddress(address), 10402);
}

FakeSmartCamera::~FakeSmartCamera()
{
    control_.blockAllRecvSIG();
    picture_.blockAllRecvSIG();
    control_.deinitialize();
    picture_.deinitialize();
}

bool FakeSmartCamera::listening() const { return listening_; }

void FakeSmartCamera::setParams(const QJsonObject& params)
{
    QMutexLocker lock(&mutex_);
    params_ = params;
}

QList<CTask_FormData> FakeSmartCamera::controlRequests()
{
    QMutexLocker lock(&mutex_);
    return controlRequests_;
}

int FakeSmartCamera::pictureRequests()
{
    QMutexLocker lock(&mutex_);
    return pictureRequests_;
}

int FakeSmartCamera::pictureSessions() { return picture_.getAliveSession().size(); }

void FakeSmartCamera::closePictureSessions() { picture_.remove_ClientSession(-1); }

void FakeSmartCamera::stopPictures()
{
    picture_.blockAllRecvSIG();
    picture_.deinitialize();
}

cv::Mat FakeSmartCamera::bluePicture() { return cv::Mat(2, 3, CV_8UC3, cv::Scalar(255, 0, 0)); }

void FakeSmartCamera::answer(ORVC::TcpReactor& reactor, const CTask_FormData& request, const QJsonObject* result)
{
    CTask_FormData a;
    a.uuid = request.uuid;
    a.sessionIndex = request.sessionIndex;
    // A null result leaves the "body" entry out altogether, whereas an empty object is still
    // inserted.
    if (result)
        a.body.insert("body", *result);
    reactor.post_async(a);
}

void FakeSmartCamera::onControl(const CTask_FormData& request)
{
    QJsonObject result;
    {
        // The result is copied under the lock and posted after its release, so the mutex is not
        // held while sending.
        QMutexLocker lock(&mutex_);
        controlRequests_ << request;
        result = request.url.endsWith("/getparams") ? params_ : request.body.value("body").toJsonObject();
    }
    if (answerControl)
        answer(control_, request, withResult ? &result : nullptr);
}

void FakeSmartCamera::onPicture(const CTask_FormData& request)
{
    {
        QMutexLocker lock(&mutex_);
        ++pictureRequests_;
    }
    switch (pictureMode.load()) {
    case Picture: {
        CTask_FormData a;
        a.uuid = request.uuid;
        a.sessionIndex = request.sessionIndex;
        a.pictures.insert("img", bluePicture());
        a.body.insert("head", QJsonObject{{"mediaType", 1}});
        picture_.post_async(a);
        break;
    }
    case NoPicture: {
        const QJsonObject nothing;
        answer(picture_, request, &nothing);
        break;
    }
    // Silent ends here: the request has been counted, but the client has to run into its own
    // timeout.
    default:
        break;
    }
}
