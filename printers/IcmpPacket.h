// The ICMP echo request that the network check sends, and its Internet
// checksum. No Windows header: plain bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kEchoPacketSize = 45;
constexpr uint8_t kEchoRequestType = 8;
// Offsets in the packet.
constexpr size_t kEchoChecksumOffset = 2;
constexpr size_t kEchoIdentifierOffset = 4;
constexpr size_t kEchoSequenceOffset = 6;
constexpr size_t kEchoTickOffset = 9;
constexpr size_t kEchoDataOffset = 13;
constexpr size_t kEchoDataSize = 32;

using EchoPacket = std::array<uint8_t, kEchoPacketSize>;

// The 16-bit words in memory order are summed, an odd trailing byte is added
// as is, the carries are folded twice and the one's complement of the low 16
// bits is the result (to be stored in memory order).
uint16_t InternetChecksum(const uint8_t* data, size_t size);

// Type 8, code 0, identifier, sequence, a zero byte, the tick count at sending
// and the 32 bytes 0x20..0x3F; the checksum is computed over all 45 bytes.
EchoPacket BuildEchoPacket(uint16_t identifier, uint16_t sequence, uint32_t tickCount);

constexpr uint8_t kEchoReplyType = 0;

// True when the datagram (as a raw socket receives it: the IPv4 header, then
// the ICMP message) is the echo reply to `sent`: type 0 with its identifier
// and sequence. Errors (destination unreachable, ...) and the replies to
// other requests are not.
bool IsEchoReplyTo(const uint8_t* datagram, size_t size, const EchoPacket& sent);

// The two process-wide echo counters: each starts at 1 and grows by one per
// packet sent.
class CEchoCounters {
public:
    void Take(uint16_t& identifier, uint16_t& sequence) {
        identifier = m_identifier++;
        sequence = m_sequence++;
    }

private:
    uint16_t m_identifier = 1;
    uint16_t m_sequence = 1;
};
CEchoCounters& EchoCounters();
