#include "network/ORV_NETMN.h"

ORV_NETMN* ORV_NETMN::__instance = nullptr;

ORV_NETMN::ORV_NETMN() : QObject(nullptr) {}

ORV_NETMN* ORV_NETMN::instance()
{
    if (!__instance)
        __instance = new ORV_NETMN();
    return __instance;
}

void ORV_NETMN::InitStart() {}
int ORV_NETMN::isAllowSnd() const { return -1; }
void ORV_NETMN::sndRecordInfo(const QJsonObject&) {}
void ORV_NETMN::sndRecordOperate(const QJsonObject&) {}
