#pragma once
// Progress record of one task of the TCP message layer: when it was registered,
// when its reply began and finished arriving, and how many arrivals carried it.

#include <QObject>
#include <QString>
#include <QVariant>

class TcpTsk_Info : public QObject
{
    Q_OBJECT
public:
    // Empty strings, every number -1, no time stamp.
    TcpTsk_Info();
    // Stamps create_timing with the current time.
    explicit TcpTsk_Info(const QString& uuid);
    TcpTsk_Info(const TcpTsk_Info& other);
    TcpTsk_Info& operator=(const TcpTsk_Info& other);
    ~TcpTsk_Info() override = default;

    // The eight fields under their report keys ("_tsk_url", ...).
    QVariantMap getReportParam() const;

    // Milliseconds since the epoch, as every time stamp of the record.
    static qint64 nowMs();

    QString url;
    qint64 create_timing = -1;
    qint64 firstrecv_timing = -1;
    qint64 finishrecv_timing = -1;
    qint64 finishact_timing = -1;
    qint64 recv_times = -1;
    QString uuid;
    int recvpacklength = -1;

public slots:
    void tskup_firstrecv_timing();
    void tskup_recv_times();
    void tskup_finishrecv_timing();
    void tskup_chg_recvpacklength(QVariantList params);
    void tskup_finishact_timing();
};
