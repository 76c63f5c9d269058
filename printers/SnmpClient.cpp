/*
 * Runs one SNMP exchange over a UDP socket of its own: stamp a new request id, encode, send, then
 * collect datagrams until the exchange is complete or the time is up. The single-host and the
 * broadcast form share the receive loop and differ in the callback that judges each datagram. A
 * datagram that the callback turns down does not end the wait. The socket closes on every return
 * path.
 */
#include "SnmpClient.h"

#include <algorithm>

#include "PrinterPlatform.h"

namespace {

// The socket of one exchange, closed when the exchange ends.
class CUdpSocket {
public:
    CUdpSocket(ISocketApi& net, IcmpSocket socket) : m_net(net), m_socket(socket) {}
    ~CUdpSocket() {
        if (m_socket != kNoSocket) m_net.Close(m_socket);
    }
    // A copy would close the same socket a second time.
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;
    IcmpSocket Get() const { return m_socket; }
    bool Valid() const { return m_socket != kNoSocket; }

private:
    ISocketApi& m_net;
    IcmpSocket m_socket;
};

// Waits for datagrams until the time is up; `take` is told each one and
// returns true when the exchange is complete.
template <class Take>
bool Collect(ISocketApi& net, IClock& clock, IcmpSocket socket, DWORD timeoutMs, Take take) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 gives 32 ms.
    const DWORD start = clock.TickCount();
    uint8_t buffer[snmp::kMaxMessage + 1];
    for (;;) {
        DWORD spent = clock.TickCount() - start;
        if (spent >= timeoutMs) return false;
        // Waits only for the time that remains, so a stream of unwanted datagrams cannot extend
        // the exchange.
        int ready = net.WaitReadable(socket, timeoutMs - spent);
        if (ready <= 0) return false;
        uint32_t from = 0;
        int got = net.ReceiveFrom(socket, buffer, sizeof(buffer), from);
        // A datagram larger than any answer is refused by the decoder
        // (it sees one byte more than the bound).
        if (got > 0 && take(from, buffer, static_cast<size_t>(got))) return true;
        if (got < 0) return false;
    }
}

}  // namespace

int32_t NextSnmpRequestId() {
    static uint32_t next = 0;
    if (next == 0) next = (Platform().pClock->TickCount() & 0x3FFFFFFF) | 1;
    // Keeps ids within 1 to 0x7FFFFFF0, positive as an int32_t; after the highest comes 1. As 0
    // never comes back, the clock seeds the counter only once.
    next = (next % 0x7FFFFFF0u) + 1;
    return static_cast<int32_t>(next);
}

SnmpOutcome SnmpAsk(uint32_t address, snmp::Request& request, DWORD timeoutMs, snmp::Response& response) {
    ISocketApi& net = *Platform().pSockets;
    request.requestId = NextSnmpRequestId();
    std::string datagram = snmp::EncodeRequest(request);
    if (datagram.empty()) return SnmpOutcome::BadRequest;
    CUdpSocket socket(net, net.OpenUdp(0, false));
    if (!socket.Valid()) return SnmpOutcome::SocketFailure;
    if (net.SendToPort(socket.Get(), reinterpret_cast<const uint8_t*>(datagram.data()),
                       static_cast<int>(datagram.size()), address, kSnmpPort) < 0)
        return SnmpOutcome::SocketFailure;
    SnmpOutcome outcome = SnmpOutcome::NoAnswer;
    Collect(net, *Platform().pClock, socket.Get(), timeoutMs, [&](uint32_t from, const uint8_t* data, size_t size) {
        // Another host's datagram is ignored and the wait goes on.
        if (from != address) return false;
        snmp::Response candidate;
        snmp::Decoded d = snmp::ReadAnswer(request, data, size, candidate);
        if (d != snmp::Decoded::Ok && d != snmp::Decoded::ErrorStatus) return false;
        // The caller's response is written only for an accepted answer, including one with an
        // error status; on NoAnswer it stays as it was.
        response = std::move(candidate);
        outcome = d == snmp::Decoded::Ok ? SnmpOutcome::Answered : SnmpOutcome::AgentError;
        return true;
    });
    return outcome;
}

SnmpOutcome SnmpBroadcast(uint32_t localAddress, uint32_t broadcast, snmp::Request& request, DWORD timeoutMs,
                          size_t maxAnswers, std::vector<SnmpReply>& replies) {
    ISocketApi& net = *Platform().pSockets;
    replies.clear();
    request.requestId = NextSnmpRequestId();
    std::string datagram = snmp::EncodeRequest(request);
    if (datagram.empty()) return SnmpOutcome::BadRequest;
    CUdpSocket socket(net, net.OpenUdp(localAddress, true));
    if (!socket.Valid()) return SnmpOutcome::SocketFailure;
    if (net.SendToPort(socket.Get(), reinterpret_cast<const uint8_t*>(datagram.data()),
                       static_cast<int>(datagram.size()), broadcast, kSnmpPort) < 0)
        return SnmpOutcome::SocketFailure;
    Collect(net, *Platform().pClock, socket.Get(), timeoutMs, [&](uint32_t from, const uint8_t* data, size_t size) {
        snmp::Response candidate;
        if (snmp::ReadAnswer(request, data, size, candidate) != snmp::Decoded::Ok) return false;
        // A host that answers twice keeps its first reply, and the repeat does not count towards
        // maxAnswers.
        bool known = std::any_of(replies.begin(), replies.end(), [&](const SnmpReply& r) { return r.address == from; });
        if (!known) replies.push_back(SnmpReply{from, std::move(candidate)});
        return replies.size() >= maxAnswers;
    });
    return replies.empty() ? SnmpOutcome::NoAnswer : SnmpOutcome::Answered;
}
