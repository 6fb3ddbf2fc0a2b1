#pragma once
// Server-link client to the local companion networking program (minimal until
// the server link lands).

#include <QObject>
#include <QList>
#include <QJsonObject>

// Result record of one judged region (made by the detection engine).
struct param_roi
{
    int camera = 0;   // camera view, from 0
    int detect = 0;   // detection step, from 0
    int roiId = 0;    // region within the step, from 0
    int roiType = 0;  // function type of the region
    int value = 0;    // measured value
    int preMin = 0;   // lower limit of the verdict
    int preMax = 0;   // upper limit of the verdict; -1 where there is none
    int result = 0;   // the step's running verdict after this region: 1 passed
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

    QList<param_roi> roiList;
};
