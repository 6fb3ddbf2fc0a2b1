/*
 * Collects a request in a per-socket buffer until the blank line that ends its headers, takes the
 * path from the request line, decodes it and looks it up in a map that tests fill through
 * setListing and setFile. The reply closes the connection, so a client needs a new one for its
 * next request. Requested paths are recorded in arrival order, known or not. The server has no
 * thread of its own, so a test must keep its event loop turning while a download runs.
 */
#pragma once
// An update server on loopback for the version download tests: answers GET
// requests by path with nginx-style directory listings ("\r\n" lines, unclosed
// "<hr>") or file bodies. It is served by the calling thread's event loop (the
// page waits in nested loops).

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace netpages {

class ListingServer : public QObject
{
public:
    struct Answer
    {
        QByteArray status = "200 OK";
        QByteArray body;
        qint64 declaredLength = -1;  // Content-Length sent (-1: the body's size)
    };

    ListingServer()
    {
        // Port 0 lets the system pick a free port, so parallel runs don't collide; url() reads the
        // chosen one back.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                // The buffer lives as long as its socket, because a request may arrive in several
                // pieces.
                connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // "GET /rorazir/ HTTP/1.1" gives "/rorazir/"; a line without a space gives an
                    // empty path.
                    const QByteArray path = buffer->split(' ').value(1);
                    answer(socket, QString::fromUtf8(QByteArray::fromPercentEncoding(path)));
                });
            }
        });
    }

    QString url(const QString& path = "/rorazir/") const
    {
        return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    // An nginx-style listing: folders end with "/".
    static QByteArray listing(const QString& path, const QStringList& entries)
    {
        QByteArray page = "<html>\r\n<head><title>Index of " + path.toUtf8() + "</title></head>\r\n<body>\r\n<h1>Index of "
                          + path.toUtf8() + "</h1><hr><pre><a href=\"../\">../</a>\r\n";
        for (const QString& e : entries) {
            const QByteArray name = e.toUtf8();
            const QByteArray size = e.endsWith('/') ? "-" : "10240";
            // Columns are padded by UTF-8 bytes: a 10-byte name gets 41 spaces, and one of 51
            // bytes or more still gets one.
            page += "<a href=\"" + name + "\">" + name + "</a>" + QByteArray(qMax(1, 51 - name.size()), ' ')
                    + "01-Mar-2024 08:00" + QByteArray(20 - size.size(), ' ') + size + "\r\n";
        }
        page += "</pre><hr></body>\r\n</html>\r\n";
        return page;
    }

    void setListing(const QString& path, const QStringList& entries) { answers[path] = {"200 OK", listing(path, entries)}; }
    void setFile(const QString& path, const QByteArray& body, qint64 declaredLength = -1)
    {
        answers[path] = {"200 OK", body, declaredLength};
    }

    QMap<QString, Answer> answers;
    QStringList requests;

private:
    void answer(QTcpSocket* socket, const QString& path)
    {
        requests << path;
        const Answer a = answers.value(path, Answer{"404 Not Found", "<html><body>404</body></html>"});
        // A declared length of 0 is honoured. With body "abc" and length 10 the client is promised
        // ten bytes but gets three, like a transfer cut short.
        const qint64 length = a.declaredLength >= 0 ? a.declaredLength : a.body.size();
        socket->write("HTTP/1.1 " + a.status + "\r\nContent-Type: text/html\r\nContent-Length: "
                      + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + a.body);
        // Qt sends the pending bytes before it closes, so the body is not lost here.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

} // namespace netpages
