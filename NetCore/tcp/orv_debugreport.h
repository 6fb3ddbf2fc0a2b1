#pragma once
// Live-object counters of the TCP message layer, for diagnosis.

#include <QAtomicInt>
#include <QObject>

class orv_debugreport : public QObject
{
    Q_OBJECT
public:
    static QAtomicInt remainSocket;     // live CQTcpSocket objects
    static QAtomicInt remainSession;    // live sessions
    static QAtomicInt remainCliReactor; // live client reactors
};
