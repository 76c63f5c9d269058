#include "NetworkPing.h"

#include "IcmpPacket.h"
#include "PrinterPlatform.h"

namespace {
constexpr DWORD kAfterSendMs = 1000;
constexpr DWORD kReplyWaitMs = 1000;
constexpr int kReplyBufferSize = 321;
}  // namespace

int Ping(int nAttempts, const std::string& host) {
    ISocketApi& net = *Platform().pSockets;
    IClock& clock = *Platform().pClock;
    IcmpSocket socket = net.OpenRawIcmp();
    if (socket == kNoSocket) return PING_SOCKET_FAILURE;
    uint32_t address = 0;
    if (!net.Resolve(host, address)) {
        net.Close(socket);
        return PING_HOST_NOT_RESOLVED;
    }
    bool answered = false;
    for (int attempt = 0; attempt < nAttempts; ++attempt) {
        uint16_t identifier, sequence;
        EchoCounters().Take(identifier, sequence);
        EchoPacket packet = BuildEchoPacket(identifier, sequence, clock.TickCount());
        net.SendTo(socket, packet.data(), static_cast<int>(packet.size()), address);
        clock.Sleep(kAfterSendMs);
        int ready = net.WaitReadable(socket, kReplyWaitMs);
        if (ready < 0) {
            net.Close(socket);
            return PING_SOCKET_FAILURE;
        }
        answered = ready > 0;
        if (answered) {
            char reply[kReplyBufferSize];
            net.Receive(socket, reply, kReplyBufferSize);
        }
    }
    if (!net.Close(socket)) return PING_SOCKET_FAILURE;
    return answered ? PING_REPLY : PING_NO_REPLY;
}
