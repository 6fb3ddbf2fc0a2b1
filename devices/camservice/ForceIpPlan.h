#pragma once
// Which found cameras get a force-IP command, and with which address: a camera
// outside the subnet of the interface that reached it, or sharing its address
// with an interface or an earlier camera, is moved to the next free address of
// that interface's subnet (fourth parts 1..253, never 0, 254 or 255).

#include <QList>
#include <QMap>
#include <QString>

#include "devices/camservice/GvcpFrames.h"
#include "devices/udp/NetBase.h"

// One force-IP command, NetBase-shaped: name = address of the local interface
// that reached the camera (the command leaves from it); ip, mask, gateway = what
// the camera is to have (gateway = the new address); mac = the camera's uuid.
using ForceIpCommand = NetBase;

// cameras: the last discovery (uuid -> acknowledgement payload); interfaces: the
// local interface table. The commands to send, in camera (uuid) order.
QList<ForceIpCommand> planForceIp(const QMap<QString, gvcp_discover_ack_payload>& cameras,
                                  const QMap<QString, NetBase>& interfaces);
