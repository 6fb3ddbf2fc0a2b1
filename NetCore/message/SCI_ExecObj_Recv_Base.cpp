/*
 * Holds the state shared by readers of a message and appends arriving bytes; decoding is left to
 * subclasses.
 */
#include "NetCore/message/SCI_ExecObj_Recv_Base.h"

SCI_ExecObj_Recv_Base::SCI_ExecObj_Recv_Base(int index) : sessionIndex(index) {}

SCI_ExecObj_Recv_Base::~SCI_ExecObj_Recv_Base() = default;

void SCI_ExecObj_Recv_Base::addBody(QByteArray bytes)
{
    body.append(bytes);
}

QByteArray SCI_ExecObj_Recv_Base::showBody()
{
    return body;
}

QString SCI_ExecObj_Recv_Base::showHead()
{
    return head;
}
