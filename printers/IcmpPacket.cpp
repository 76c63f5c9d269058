/*
 * Builds echo requests, recognises their replies and hands out the counters that tell them apart.
 * A sender takes an identifier and sequence, builds the packet with them and keeps it, since the
 * reply is matched against the packet sent.
 */
#include "IcmpPacket.h"

#include <cstring>

uint16_t InternetChecksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (size & 1) sum += data[size - 1];
    // The first fold can carry again: 0x1FFFF becomes 0x10000, and the second fold brings that 1
    // back into the low bits.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

EchoPacket BuildEchoPacket(uint16_t identifier, uint16_t sequence, uint32_t tickCount) {
    EchoPacket packet{};
    packet[0] = kEchoRequestType;
    packet[1] = 0;
    std::memcpy(&packet[kEchoIdentifierOffset], &identifier, 2);
    std::memcpy(&packet[kEchoSequenceOffset], &sequence, 2);
    packet[8] = 0;
    std::memcpy(&packet[kEchoTickOffset], &tickCount, 4);
    for (size_t i = 0; i < kEchoDataSize; ++i) packet[kEchoDataOffset + i] = static_cast<uint8_t>(0x20 + i);
    // Computed last, while the checksum field is still zero.
    uint16_t checksum = InternetChecksum(packet.data(), packet.size());
    std::memcpy(&packet[kEchoChecksumOffset], &checksum, 2);
    return packet;
}

bool IsEchoReplyTo(const uint8_t* datagram, size_t size, const EchoPacket& sent) {
    size_t header = 0;
    if (size > 0 && (datagram[0] >> 4) == 4) {
        // The low four bits count 32-bit words: 0x45 means a 20-byte header.
        header = static_cast<size_t>(datagram[0] & 0x0F) * 4;
        if (header < 20) return false;
    }
    if (size < header + 8) return false;
    const uint8_t* icmp = datagram + header;
    return icmp[0] == kEchoReplyType && icmp[1] == 0 &&
           std::memcmp(icmp + kEchoIdentifierOffset, &sent[kEchoIdentifierOffset], 4) == 0;
}

CEchoCounters& EchoCounters() {
    static CEchoCounters counters;
    return counters;
}
