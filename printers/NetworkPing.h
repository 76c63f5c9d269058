// ICMP echo of a network printer: a free function with the process-wide echo
// counters (IcmpPacket.h).
#pragma once
#include <string>

enum PingResult {
    PING_REPLY = 0,
    PING_SOCKET_FAILURE = 1,
    PING_HOST_NOT_RESOLVED = 2,
    PING_NO_REPLY = 3,
};

// Sends one echo per attempt to the host's first address, waits 1000 ms and
// then up to 1 s for a datagram. The result tells about the last attempt.
int Ping(int nAttempts, const std::string& host);
