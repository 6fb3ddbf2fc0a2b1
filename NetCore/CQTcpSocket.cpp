#include "NetCore/CQTcpSocket.h"

#include "NetCore/orv_debugreport.h"

CQTcpSocket::CQTcpSocket(QObject* parent) : QTcpSocket(parent)
{
    orv_debugreport::remainSocket.ref();
}

CQTcpSocket::~CQTcpSocket()
{
    orv_debugreport::remainSocket.deref();
}
