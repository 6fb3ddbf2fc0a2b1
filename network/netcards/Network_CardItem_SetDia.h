#pragma once
// Edit dialog of one network card: static or automatic address, address, mask,
// gateway and DNS server, the preferred-card box and, for a Wi-Fi card (after a
// scan for networks), whether it is enabled, the network to join and its pass
// phrase. Confirm accepts, "cancel" rejects; getNetINfo() reads the controls
// back into the record.

#include "network/netcards/NetCardInfo.h"
#include "ui/dialogs/CComp_DialogFrame.h"

class Network_CardItem_SetDia : public CComp_DialogFrame
{
    Q_OBJECT
public:
    Network_CardItem_SetDia(const stu_netinfo& record, QWidget* parent);
    ~Network_CardItem_SetDia() override;

    stu_netinfo getNetINfo();

private:
    stu_netinfo info;
};
