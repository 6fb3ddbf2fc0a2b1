#pragma once
// Server-link client to the local companion networking program (minimal until
// the server link lands).

#include <QObject>
#include <QList>
#include <QJsonObject>

struct param_roi
{
    int camera = 0;
    int step = 0;
    int roiId = 0;
    int type = 0;
    int value = 0;
    int min = 0;
    int max = 0;
    int result = 0;
};

class ORV_NETMN : public QObject
{
    Q_OBJECT
public:
    ORV_NETMN();
    static ORV_NETMN* __instance;
    static ORV_NETMN* instance();

    void InitStart();
    int isAllowSnd() const;
    void sndRecordInfo(const QJsonObject& record);
    // One operation-record line {"recordtime", "recordpassword", "remarks"}.
    void sndRecordOperate(const QJsonObject& record);

    QList<param_roi> roiList;
};
