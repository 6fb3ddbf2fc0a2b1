/*
 * Logs the creation and destruction of each server object at debug level, with its address.
 */
#include "NetCore/tcp/CQTcpServer.h"

#include <QDebug>

CQTcpServer::CQTcpServer(QObject* parent) : QTcpServer(parent)
{
    QMessageLogger("NetCore/declare", 0, nullptr).debug() << "create new CQTcpServer" << this;
}

CQTcpServer::~CQTcpServer()
{
    QMessageLogger("NetCore/declare", 0, nullptr).debug() << "delete CQTcpServer" << this;
}
