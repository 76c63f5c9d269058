/*
 * Finds printers on the local subnets by SNMP. Each subnet is first asked with one broadcast; only
 * when that adds no printer are its hosts asked one by one by CSweep, with a limited number of
 * requests open at a time. Both ways send the same identity request, turn answers into printers
 * with FromAnswer and collect them through Add. The progress callback doubles as the stop signal:
 * false ends the search, and the printers found so far are still returned. The sweep also ends at
 * a deadline shared by all subnets.
 */
#include "NetworkSearch.h"

#include <winsock.h>

#include <algorithm>
#include <map>

#include "PrinterPlatform.h"
#include "PrinterSystem.h"
#include "SnmpClient.h"
#include "base/Text.h"

namespace {

// Serial number, MAC address and the 1284 ID in one request; version 2c,
// so a printer that lacks one of them still answers the others.
snmp::Request IdentityRequest() {
    snmp::Request r;
    r.version = snmp::kVersion2c;
    r.pdu = snmp::PDU_GET;
    // FromAnswer reads the bindings by position, so this order is fixed: serial number, MAC
    // address, 1284 ID.
    r.oids = {{1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1},
              {1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1},
              {1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1}};
    return r;
}

// Any other type, such as the exception for an object the printer lacks, gives an empty text.
std::string Printable(const snmp::Value& value) {
    std::string text;
    if (value.type != snmp::VALUE_OCTETS) return text;
    for (char c : value.bytes)
        if (c >= 0x20 && c < 0x7F) text += c;
    return text;
}

AnsweringPrinter FromAnswer(uint32_t address, const snmp::Response& response) {
    AnsweringPrinter p;
    p.address = address;
    p.serial = Printable(response.bindings[0].value);
    p.mac = snmp::MacText(response.bindings[1].value);
    std::wstring id = base::FromCodePage(Printable(response.bindings[2].value), CP_ACP);
    std::wstring model = CPrinterSystem::GetDeviceIdField(L"MDL", id);
    if (model.empty()) model = CPrinterSystem::GetDeviceIdField(L"MODEL", id);
    p.model = base::ToCodePage(model, CP_ACP);
    return p;
}

// A printer answers with at least its serial number or its MAC address.
bool IsPrinter(const AnsweringPrinter& p) { return !p.serial.empty() || !p.mac.empty(); }

// One entry per address: the same printer may answer twice or be reached through more than one
// subnet. The first answer is kept.
void Add(std::vector<AnsweringPrinter>& found, const AnsweringPrinter& p) {
    if (!IsPrinter(p)) return;
    if (std::none_of(found.begin(), found.end(), [&](const AnsweringPrinter& f) { return f.address == p.address; }))
        found.push_back(p);
}

// Sends to many hosts over one UDP socket and matches the answers by sender address. It holds the
// bounds and figures by reference, so both must outlive it.
class CSweep {
public:
    CSweep(const NetworkSearchBounds& bounds, DWORD deadline, NetworkSearchFigures& figures)
        : m_net(*Platform().pSockets), m_clock(*Platform().pClock), m_bounds(bounds), m_deadline(deadline),
          m_figures(figures) {}

    // Every host once; false when the time ran out or the user stopped it.
    bool Run(const std::vector<uint32_t>& hosts, const std::function<bool(size_t)>& sent,
             std::vector<AnsweringPrinter>& found) {
        IcmpSocket socket = m_net.OpenUdp(0, false);
        if (socket == kNoSocket) return false;
        struct Pending {
            snmp::Request request;
            DWORD sentAt;
        };
        // Hosts asked but not yet answered or given up, keyed by address; its size is what
        // inFlight limits.
        std::map<uint32_t, Pending> pending;
        size_t next = 0;
        bool complete = true;
        // Each turn sends, waits or takes an answer: bounded by the hosts.
        for (size_t turn = 0; turn < hosts.size() * 8 + 64 && (next < hosts.size() || !pending.empty()); ++turn) {
            const DWORD now = m_clock.TickCount();
            // The signed difference stays right when the tick count wraps: with the deadline at
            // 0xFFFFFFF0 and now at 0x10 it is 32, so the time is up.
            if (static_cast<LONG>(now - m_deadline) >= 0) {
                complete = false;
                break;
            }
            while (pending.size() < m_bounds.inFlight && next < hosts.size()) {
                Pending p{IdentityRequest(), now};
                // A fresh ID per host; the request is kept because ReadAnswer checks the answer
                // against it.
                p.request.requestId = NextSnmpRequestId();
                std::string datagram = snmp::EncodeRequest(p.request);
                m_net.SendToPort(socket, reinterpret_cast<const uint8_t*>(datagram.data()),
                                 static_cast<int>(datagram.size()), hosts[next], kSnmpPort);
                ++m_figures.sweepProbes;
                pending[hosts[next]] = p;
                ++next;
                // next already counts the host just asked, so the last call reports the full
                // number.
                if (!sent(next)) {
                    m_net.Close(socket);
                    return false;
                }
            }
            // Wait no longer than the oldest request has left.
            DWORD wait = m_bounds.hostWaitMs;
            // With hostWaitMs at 1000 and requests aged 300 and 900 ms, the wait is 100 ms. An
            // overdue request makes it 0, which also avoids an unsigned underflow.
            for (const auto& [address, p] : pending) {
                DWORD age = now - p.sentAt;
                wait = std::min(wait, age >= m_bounds.hostWaitMs ? 0 : m_bounds.hostWaitMs - age);
            }
            int ready = m_net.WaitReadable(socket, wait);
            if (ready < 0) break;
            if (ready > 0) {
                uint8_t buffer[snmp::kMaxMessage + 1];
                uint32_t from = 0;
                int got = m_net.ReceiveFrom(socket, buffer, sizeof(buffer), from);
                // A datagram from a host that was not asked, or has already been answered or
                // dropped, finds no entry and is ignored. One that does not decode leaves its
                // entry open, so a proper answer can still come until the host's time is up.
                auto it = pending.find(from);
                snmp::Response response;
                if (got > 0 && it != pending.end() &&
                    snmp::ReadAnswer(it->second.request, buffer, static_cast<size_t>(got), response) ==
                        snmp::Decoded::Ok) {
                    Add(found, FromAnswer(from, response));
                    pending.erase(it);
                }
            }
            // The clock is read again because the wait above may have used up the time of some
            // requests. Dropping them makes room for the next hosts.
            const DWORD after = m_clock.TickCount();
            for (auto it = pending.begin(); it != pending.end();)
                it = after - it->second.sentAt >= m_bounds.hostWaitMs ? pending.erase(it) : std::next(it);
        }
        m_net.Close(socket);
        return complete;
    }

private:
    ISocketApi& m_net;
    IClock& m_clock;
    const NetworkSearchBounds& m_bounds;
    DWORD m_deadline;
    NetworkSearchFigures& m_figures;
};

}  // namespace

std::vector<AnsweringPrinter> SearchLocalNetwork(const NetworkSearchBounds& bounds,
                                                 const std::function<bool(int)>& progress,
                                                 NetworkSearchFigures* figuresOut) {
    NetworkSearchFigures figures;
    std::vector<AnsweringPrinter> found;
    ISocketApi& net = *Platform().pSockets;
    IClock& clock = *Platform().pClock;
    const DWORD start = clock.TickCount();
    const DWORD deadline = start + bounds.totalMs;
    std::vector<std::pair<uint32_t, uint32_t>> subnets;
    net.LocalSubnets(subnets);
    if (!progress(0)) return found;
    bool stopped = false;

    for (size_t s = 0; s < subnets.size(); ++s) {
        const auto [local, mask] = subnets[s];
        // Each subnet gets an equal share of the 100 percent, a quarter of it for the broadcast.
        // With three subnets the second starts at 33, stands at 41 after its broadcast and reaches
        // 66 when its last host is asked.
        const int base = static_cast<int>(s * 100 / subnets.size());
        const int share = static_cast<int>(100 / subnets.size());
        // Every printer of the subnet at once, where printers answer broadcasts.
        snmp::Request request = IdentityRequest();
        std::vector<SnmpReply> replies;
        ++figures.broadcasts;
        SnmpBroadcast(local, SubnetBroadcast(local, mask), request, bounds.broadcastWaitMs, kMaxSweepHosts, replies);
        size_t before = found.size();
        for (const SnmpReply& reply : replies) Add(found, FromAnswer(reply.address, reply.response));
        if (!progress(base + share / 4)) {
            stopped = true;
            break;
        }
        // Compares counts, so answers from printers already found through another subnet do not
        // count, and the hosts are still swept.
        if (found.size() > before) continue;
        // Nobody answered the broadcast: each host of the subnet in turn.
        std::vector<uint32_t> hosts = SweepHosts(local, mask);
        if (hosts.empty()) continue;
        CSweep sweep(bounds, deadline, figures);
        bool goOn = sweep.Run(
            hosts,
            [&](size_t sent) { return progress(base + share / 4 + static_cast<int>(sent * (share - share / 4) / hosts.size())); },
            found);
        // Running out of time lands here as well as a stop by the user; either way the remaining
        // subnets are left out and 100 is not reported.
        if (!goOn) {
            stopped = true;
            break;
        }
    }
    // In the order of their addresses, whatever order they answered in.
    std::sort(found.begin(), found.end(), [](const AnsweringPrinter& a, const AnsweringPrinter& b) {
        // Addresses are in network order; compared raw on a little-endian machine, the last octet
        // would weigh most.
        return ntohl(a.address) < ntohl(b.address);
    });
    if (!stopped) progress(100);
    figures.elapsedMs = clock.TickCount() - start;
    if (figuresOut) *figuresOut = figures;
    return found;
}
