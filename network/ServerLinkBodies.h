#pragma once
// The rules of the server link's messages as plain functions: request bodies,
// the heartbeat reply, the device state text and the clear-method texts.

#include "network/VideoShareInfo.h"
#include "network/param_roi.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

namespace ServerLink {

// Request paths (all below "/inline/bymain/").
extern const char* const kPathHeartbeat;
extern const char* const kPathAlarmStart;
extern const char* const kPathAlarmFinish;
extern const char* const kPathAlarmPicture;
extern const char* const kPathRecordOperate;
extern const char* const kPathSyncTempList;
extern const char* const kPathDetectOnce;
extern const char* const kPathOfferVideo;

// The four flags of a heartbeat reply.
struct HeartbeatFlags
{
    bool cntserver = false;
    bool registered = false;
    bool needokimg = false;
    bool needvideo = false;
};

// Parses the reply text: every flag false unless "result" is an object whose
// key holds a JSON bool.
HeartbeatFlags parseHeartbeatReply(const QString& text);

// "deviceState" of the heartbeat from the main window's result-view state and
// run state.
QString deviceStateText(int viewState, int runState);

QJsonObject heartbeatBody(const QString& deviceState, bool video, int cameraCount);

// Text of a clear type (4 to 8), "unknow" for others.
QString clearMethodText(int type);
// " 相机%1:" with camera + 1, followed by the type's text.
QString clearEntry(int camera, int type);

// A caller's value with its JSON type; a missing key gives JSON null.
QJsonValue copiedValue(const QJsonObject& from, const QString& key);

QJsonObject alarmPictureBody(const QJsonObject& info, const QString& path, const QString& alarmId);
QJsonObject recordOperateBody(const QJsonObject& record);
QJsonObject syncTempListBody(const QJsonObject& which);
// Records grouped by "camera;step" in ascending text order, each group in
// list order.
QJsonObject detectOnceBody(bool result, const QList<param_roi>& records);
QJsonObject videoOfferBody(const QMap<int, VideoShareInfo>& shares);

} // namespace ServerLink
