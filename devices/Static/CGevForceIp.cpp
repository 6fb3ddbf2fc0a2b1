#include "devices/Static/CGevForceIp.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/device/DeviceGate.h"
#include "devices/Static/GevAccessPhrases.h"
#include "devices/Static/GevGvcp.h"
#include "devices/Static/GigeSeams.h"

namespace {
constexpr int kRecvBufferSize = 576;

std::atomic<uint16_t> gCmdId{0};
// The exchanges share the receive buffer: one at a time.
std::mutex gExchangeMutex;
unsigned char m_RecvTempBuf[kRecvBufferSize];
}  // namespace

CGevForceIp::CGevForceIp(unsigned int cardIp) : m_socket(cardIp, kGvcpDevicePort) {}

uint16_t CGevForceIp::MakeGvcpHead(unsigned char* buffer, uint16_t command, uint16_t length, bool broadcastFlag,
                                   bool ackFlag)
{
    const uint16_t id = uint16_t(++gCmdId);
    WriteGvcpHead(buffer, command, length, broadcastFlag, ackFlag, id);
    return id;
}

void CGevForceIp::ResetCmdId() { gCmdId = 0; }

bool CGevForceIp::exchange(std::vector<unsigned char>& frame, bool ack, const std::string& what)
{
    const uint16_t command = GevGet16(frame.data() + 2);
    MakeGvcpHead(frame.data(), command, uint16_t(frame.size() - kGevHeaderSize), true, ack);
    const uint16_t id = GevGet16(frame.data() + 6);
    unsigned char card[4];
    GevNetworkBytes(m_socket.cardIp(), card);
    // The line names the command and its addresses, never an access phrase.
    if (!DeviceGate::allowNetworkAction(QString("gvcp 0x%1 from %2 to 255.255.255.255:%3: %4")
                                            .arg(command, 4, 16, QChar('0'))
                                            .arg(QString::fromStdString(GevDottedIp(card)))
                                            .arg(kGvcpDevicePort)
                                            .arg(QString::fromStdString(what))))
        return false;

    std::lock_guard<std::mutex> lock(gExchangeMutex);
    const uint16_t answer = GevAnswerOf(command);
    const GevWaits w = GigeSeams::waits();
    for (int send = 0; send < w.sends; ++send) {
        if (m_socket.send(frame.data(), int(frame.size())) < 0)
            return false;
        if (!ack)
            return true;
        for (int r = 0; r < w.recvsPerSend; ++r) {
            const int n = m_socket.recv(m_RecvTempBuf, kRecvBufferSize);
            GevAckHeader head;
            if (n > 0 && ReadGevAckHeader(m_RecvTempBuf, n, head) && head.answer == answer && head.ackId == id)
                return head.status == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(w.pauseMs));
        }
    }
    return false;
}

bool CGevForceIp::GevSetForceIp(unsigned char const* mac, unsigned char const* ip, unsigned char const* mask,
                                unsigned char const* gateway, bool ack)
{
    std::vector<unsigned char> frame = BuildGevForceIp(0, ack, mac, ip, mask, gateway);
    return exchange(frame, ack,
                    "force-ip mac " + GevMacText(mac) + " ip " + GevDottedIp(ip) + " mask " + GevDottedIp(mask)
                        + " gateway " + GevDottedIp(gateway));
}

bool CGevForceIp::GevSetForceIpCustom(unsigned char const* mac, unsigned char const* ip, unsigned char const* mask,
                                      unsigned char const* gateway, unsigned char optionA, unsigned char optionB,
                                      bool ack)
{
    std::vector<unsigned char> frame = BuildGevForceIpCustom(0, ack, mac, ip, mask, gateway, optionA, optionB);
    return exchange(frame, ack,
                    "vendor force-ip mac " + GevMacText(mac) + " ip " + GevDottedIp(ip) + " mask "
                        + GevDottedIp(mask) + " gateway " + GevDottedIp(gateway) + " options "
                        + std::to_string(optionA) + " " + std::to_string(optionB));
}

bool CGevForceIp::DeviceEnterBootloader(unsigned char const* mac, bool ack)
{
    const std::string phrase = GevBootloaderPhrase();
    if (phrase.empty())
        return false;
    std::vector<unsigned char> frame = BuildGevBootloader(0, ack, mac, phrase);
    return exchange(frame, ack, "enter bootloader mac " + GevMacText(mac));
}

bool CGevForceIp::DeviceEnterAgingTest()
{
    const std::string phrase = GevAgingPhrase();
    if (phrase.empty())
        return false;
    std::vector<unsigned char> frame = BuildGevAging(0, phrase);
    return exchange(frame, false, "enter aging test, every camera");
}
