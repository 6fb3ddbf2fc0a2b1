#pragma once
// Abstract reader of one received message: the head as text and the body bytes
// collected so far.

#include <QByteArray>
#include <QString>

class CTask_FormData;

class SCI_ExecObj_Recv_Base
{
public:
    SCI_ExecObj_Recv_Base(int sessionIndex = -1);
    virtual ~SCI_ExecObj_Recv_Base();

    virtual void addBody(QByteArray bytes);
    virtual QByteArray showBody();
    virtual QString showHead();
    // Body bytes still missing; 0 or less when the body is complete.
    virtual int getNeedLength() = 0;
    // True when the message is complete and its body decoded.
    virtual bool analysisIntegrality() = 0;
    virtual CTask_FormData getFormData() = 0;

    int sessionIndex;
    bool isResponse = false;
    QString head;
    QByteArray body;
};
