/*
 * Extends QTcpServer with a signal that carries a native socket descriptor.
 */
#pragma once
// The server reactor's listening socket.

#include <QTcpServer>

class CQTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit CQTcpServer(QObject* parent = nullptr);
    ~CQTcpServer() override;

signals:
    void sigNewDescriptor(qintptr socketDescriptor);
};
