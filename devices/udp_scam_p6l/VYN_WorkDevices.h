#pragma once
// The main camera's working view of its cell: the sub cameras as it last heard
// of them, and the eight output and input values of the cell's IO module.

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

struct VYN_WorkCamera
{
    QString uuid;        // device uuid (also the table key)
    QString ip;          // dotted address
    qint64 seenMs = 0;   // ms since the epoch when a message last made the entry; 0 from the file
    qint64 spareMs = 0;  // always 0
    int state = 3;       // 3 for every entry the manager makes
};
Q_DECLARE_METATYPE(VYN_WorkCamera)

struct VYN_WorkDevices
{
    QMap<QString, VYN_WorkCamera> subCameras;  // by device uuid
    QList<int> ioOutputs;                      // eight values, output 1 first
    QList<int> ioInputs;                       // eight values, input 1 first
};
Q_DECLARE_METATYPE(VYN_WorkDevices)
