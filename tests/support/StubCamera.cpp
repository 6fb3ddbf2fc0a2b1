#include "tests/support/StubCamera.h"

#include "app/WizardPara.h"

#include <algorithm>
#include <iterator>

StubCamera::StubCamera(const QString& iid, int width, int height)
    : iid(iid), openWidth(width), openHeight(height)
{
}

void StubCamera::Deliver(const std::vector<unsigned char>& frame)
{
    DeliverFrame(frame.data(), frame.size());
}

void StubCamera::DeliverValue(unsigned char value)
{
    Deliver(std::vector<unsigned char>(size_t(frameSize), value));
}

bool StubCamera::CameraOpen()
{
    if (openWidth > 0 && openHeight > 0)
        SetGeometry(openWidth, openHeight);
    isConnect = true;
    return true;
}

CameraInterface* StubCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new StubCamera(iid, openWidth, openHeight);
    camera->found = found;
    camera->restartAnswer = restartAnswer;
    std::copy(std::begin(defaults), std::end(defaults), std::begin(camera->defaults));
    camera->BindRecord(record);
    return camera;
}

cameraInfo StubCamera::Record(const QString& iid, int index, const QByteArray& sn)
{
    cameraInfo record;
    record.index = index;
    record.iid = iid;
    record.setSn(sn);
    return record;
}

QList<cameraInfo> StubCamera::Records(const QString& iid, int count, const QByteArray& snPrefix)
{
    QList<cameraInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(Record(iid, i, snPrefix + QByteArray::number(i)));
    return list;
}

void StubCamera::RestoreDefaultSettings(WizardPara* para, int camera)
{
    note("RestoreDefaultSettings", camera);
    if (!para || defaults[0] < 0 || camera < 0 || camera >= 8)
        return;
    para->exposeTime[camera] = defaults[0];
    para->adjustPlus[camera] = defaults[1];
    para->sharp[camera] = defaults[2];
    para->contrast[camera] = defaults[3];
    para->gamma[camera] = defaults[4];
}

QJsonObject StubCamera::setOnceExposeTime(bool on)
{
    note("setOnceExposeTime", on);
    if (on || onceExposeReplies.isEmpty())
        return QJsonObject();
    return onceExposeReplies.dequeue();
}
