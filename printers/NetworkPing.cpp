#include "NetworkPing.h"

#include "IcmpPacket.h"
#include "PrinterPlatform.h"

namespace {
constexpr DWORD kAfterSendMs = 1000;
constexpr DWORD kReplyWaitMs = 1000;
constexpr int kReplyBufferSize = 321;
// Datagrams that are not our reply (ICMP errors, other programs' replies)
// read while waiting for one attempt's reply, at most.
constexpr int kMaxForeignDatagrams = 16;

// Waits out the reply window of one attempt: true when the echo reply to
// `sent` arrived, false when nothing did; -1 when the wait failed.
int AwaitReply(ISocketApi& net, IClock& clock, IcmpSocket socket, const EchoPacket& sent) {
    const DWORD start = clock.TickCount();
    for (int datagrams = 0; datagrams <= kMaxForeignDatagrams; ++datagrams) {
        DWORD spent = clock.TickCount() - start;
        if (spent >= kReplyWaitMs) return 0;
        int ready = net.WaitReadable(socket, kReplyWaitMs - spent);
        if (ready < 0) return -1;
        if (ready == 0) return 0;
        uint8_t reply[kReplyBufferSize];
        int got = net.Receive(socket, reinterpret_cast<char*>(reply), kReplyBufferSize);
        if (got > 0 && IsEchoReplyTo(reply, static_cast<size_t>(got), sent)) return 1;
    }
    return 0;
}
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
        // Only our echo reply answers: a readable socket may hold an ICMP
        // error (a host that is down makes the own stack report it
        // unreachable) or another program's reply.
        int replied = AwaitReply(net, clock, socket, packet);
        if (replied < 0) {
            net.Close(socket);
            return PING_SOCKET_FAILURE;
        }
        answered = replied > 0;
    }
    if (!net.Close(socket)) return PING_SOCKET_FAILURE;
    return answered ? PING_REPLY : PING_NO_REPLY;
}
