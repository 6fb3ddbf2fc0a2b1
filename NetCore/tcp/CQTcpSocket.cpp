/*
 * Raises a shared counter on construction and lowers it on destruction.
 */
#include "NetCore/tcp/CQTcpSocket.h"

#include "NetCore/tcp/orv_debugreport.h"

CQTcpSocket::CQTcpSocket(QObject* parent) : QTcpSocket(parent)
{
    orv_debugreport::remainSocket.ref();
}

CQTcpSocket::~CQTcpSocket()
{
    orv_debugreport::remainSocket.deref();
}
