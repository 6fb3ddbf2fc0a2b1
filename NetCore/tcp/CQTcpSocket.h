#pragma once
// The client reactor's socket: a QTcpSocket that is counted while it lives.

#include <QTcpSocket>

class CQTcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit CQTcpSocket(QObject* parent = nullptr);
    ~CQTcpSocket() override;
};
