/*
 * Records the stages of a task as time stamps and counters, each set by its own slot, and exports
 * them as a map. The slots don't check their order; tskup_firstrecv_timing must precede
 * tskup_recv_times, because it sets the count to 1.
 */
#include "NetCore/message/TcpTsk_Info.h"

#include "app/Clock.h"

TcpTsk_Info::TcpTsk_Info() : QObject(nullptr) {}

TcpTsk_Info::TcpTsk_Info(const QString& taskUuid) : QObject(nullptr), uuid(taskUuid)
{
    create_timing = nowMs();
}

TcpTsk_Info::TcpTsk_Info(const TcpTsk_Info& other) : QObject(nullptr)
{
    *this = other;
}

// QObject can't be copied, so only the record's own fields are taken over; parent and signal
// connections stay as they are.
TcpTsk_Info& TcpTsk_Info::operator=(const TcpTsk_Info& other)
{
    if (this == &other)
        return *this;
    url = other.url;
    create_timing = other.create_timing;
    firstrecv_timing = other.firstrecv_timing;
    finishrecv_timing = other.finishrecv_timing;
    finishact_timing = other.finishact_timing;
    recv_times = other.recv_times;
    uuid = other.uuid;
    recvpacklength = other.recvpacklength;
    return *this;
}

qint64 TcpTsk_Info::nowMs()
{
    return Clock::currentMSecsSinceEpoch();
}

QVariantMap TcpTsk_Info::getReportParam() const
{
    QVariantMap m;
    m.insert("_tsk_url", url);
    m.insert("_tsk_create_timing", create_timing);
    m.insert("_tsk_firstrecv_timing", firstrecv_timing);
    m.insert("_tsk_finishrecv_timing", finishrecv_timing);
    m.insert("_tsk_finishact_timing", finishact_timing);
    m.insert("_tsk_recv_times", recv_times);
    m.insert("_tsk_uuid", uuid);
    m.insert("_tsk_recvpacklength", recvpacklength);
    return m;
}

void TcpTsk_Info::tskup_firstrecv_timing()
{
    firstrecv_timing = nowMs();
    // Assigned rather than incremented, since the field starts at -1.
    recv_times = 1;
}

void TcpTsk_Info::tskup_recv_times()
{
    recv_times += 1;
}

void TcpTsk_Info::tskup_finishrecv_timing()
{
    finishrecv_timing = nowMs();
}

void TcpTsk_Info::tskup_chg_recvpacklength(QVariantList params)
{
    // Only a first element holding exactly an int is accepted; an empty list or another type, even
    // qint64, keeps the old length.
    if (params.isEmpty() || params.first().userType() != QMetaType::Int)
        return;
    recvpacklength = params.first().toInt();
}

void TcpTsk_Info::tskup_finishact_timing()
{
    finishact_timing = nowMs();
}
