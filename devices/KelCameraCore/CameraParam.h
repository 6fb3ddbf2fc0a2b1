#pragma once
// The smart camera's parameters as the camera last reported them: each key a
// parameter name, each value an object {"value", "min", "max"}. KelCamera
// inherits it and answers parameter queries from it.

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include "devices/KelCameraCore/KelCameraTypes.h"

class CameraParam
{
public:
    CameraParam() = default;

    int initParams(QJsonObject params);  // 1, changes nothing
    // The entry "expose" = {"value": 100, "max": 200, "min": 50}.
    void genDefaultConfig();
    // 1 and value = the entry (an object as a QVariantMap) when the cache holds name; else 0.
    int getParam(QString name, QVariant& value);
    int getCapability(tKelCameraCapbility* capability);  // 1, changes nothing
    // out[name] = the entry, for each name the cache holds; 1.
    int getParams(QStringList names, QMap<QString, QVariant>& out);
    // For each name the cache holds: out[name] = the whole entry as a map (full),
    // else the entry's "value". Other names and entries of out stay.
    void checkParams(QStringList names, QMap<QString, QVariant>& out, bool full);
    // For each parameter the cache holds: the "value" of an object entry becomes
    // the new value ("min" and "max" stay); an entry that is not an object is
    // replaced. Other names are ignored; 1.
    int setParams(QMap<QString, QVariant> params);
    // 1 when every value is an int, a double or a string (also for none); else 0.
    int checkParamsType(QMap<QString, QVariant> params);

    QJsonObject json;  // the cache
};
