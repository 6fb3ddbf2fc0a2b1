/*
 * Lists the GigE cameras through the MVS SDK and, for known makers, either moves a camera into the
 * subnet of the card it was found through or asks whether it can be opened exclusively. The local
 * interface table is read first because it supplies the card's mask. A free address found by the
 * search goes to DoForceIp, which uses a handle of its own for each device.
 */
#include "devices/Static/EnsureDeviceReach.h"

#include <QtDebug>
#include <cstring>
#include <memory>

#include "devices/Static/FreeIpSearch.h"
#include "devices/Static/NetInfo.h"

namespace {
bool knownMaker(const MV_GIGE_DEVICE_INFO& g)
{
    // The extra zero byte ends the text for strstr even when the name fills its whole field.
    char maker[sizeof g.chManufacturerName + 1] = {0};
    std::memcpy(maker, g.chManufacturerName, sizeof g.chManufacturerName);
    return std::strstr(maker, "Hik") || std::strstr(maker, "GEV");
}
}  // namespace

bool DoForceIp(MV_CC_DEVICE_INFO* device, unsigned int ip, unsigned int mask, unsigned int gateway)
{
    void* handle = nullptr;
    int ret = MV_CC_CreateHandle(&handle, device);
    if (ret != MV_OK) {
        qDebug("1 MV_CC_CreateHandle fail! nRet [%x]", unsigned(ret));
        if (handle)
            MV_CC_DestroyHandle(handle);
        return false;
    }
    ret = MV_GIGE_ForceIpEx(handle, ip, mask, gateway);
    if (ret != MV_OK) {
        qDebug("1 MV_GIGE_ForceIpEx fail! nRet [%x]", unsigned(ret));
        MV_CC_DestroyHandle(handle);
        return false;
    }
    // A failed release also turns the result false, although the address was already accepted.
    ret = MV_CC_DestroyHandle(handle);
    if (ret != MV_OK) {
        qDebug("1 MV_CC_DestroyHandle fail! nRet [%x]", unsigned(ret));
        return false;
    }
    return true;
}

int EnsureDeviceReach()
{
    std::unique_ptr<ALL_NET_INFO> net(new ALL_NET_INFO());
    if (GetNetInfo(net.get()) != 0)
        return -1;
    MV_CC_DEVICE_INFO_LIST list;
    std::memset(&list, 0, sizeof list);
    MV_CC_EnumDevices(MV_GIGE_DEVICE, &list);
    const int count = int(list.nDeviceNum);
    if (count <= 0)
        return 0;

    int reached = 0;
    for (int i = 0; i < count && i < MV_MAX_DEVICE_NUM && list.pDeviceInfo[i]; ++i) {
        MV_CC_DEVICE_INFO* device = list.pDeviceInfo[i];
        const MV_GIGE_DEVICE_INFO& g = device->SpecialInfo.stGigEInfo;
        if (!knownMaker(g))
            continue;
        const unsigned int card = g.nNetExport;
        unsigned int mask = 0;
        // A card missing from the interface table is compared under the camera's own mask.
        if (!GetMaskFromIp(card, &mask, net.get()))
            mask = g.nCurrentSubNetMask;
        if ((card & mask) != (g.nCurrentIp & mask)) {
            unsigned int chosen = 0;
            if (bChooseNoUseIp(card & 0xFFFFFF00u, g.nCurrentIp & 0xFFu, &chosen)
                && DoForceIp(device, chosen, mask, (card & 0xFFFFFF00u) + 254))
                ++reached;
        } else if (MV_CC_IsDeviceAccessible(device, MV_ACCESS_Exclusive)) {
            ++reached;
        }
    }
    // Skipped makers count as not reached: of four devices, one moved, one accessible, one skipped
    // and one failed give 2.
    return count - reached;
}
