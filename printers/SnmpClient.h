// SNMP over UDP through the socket seam (PrinterPlatform.h): one GET or
// GETNEXT to a host, or one GET to a broadcast address that collects the
// answers of every host. Each exchange is bounded in time and in the
// answers it takes; answers to other requests are dropped.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "SnmpMessage.h"

constexpr uint16_t kSnmpPort = 161;

enum class SnmpOutcome {
    Answered,       // the response is in `response`
    AgentError,     // the agent answered with an error status (no such name, ...)
    NoAnswer,       // nothing that answers the request within the time
    SocketFailure,  // no socket, or the request could not be sent
    BadRequest,     // the request cannot be encoded
};

struct SnmpReply {
    uint32_t address = 0;  // the answering host, network order
    snmp::Response response;
};

// A fresh request id of this process (never the same twice in a row).
int32_t NextSnmpRequestId();

// Sends the request to the host and waits up to `timeoutMs` for its answer.
// The request id is set here.
SnmpOutcome SnmpAsk(uint32_t address, snmp::Request& request, DWORD timeoutMs, snmp::Response& response);

// Sends the request once to `broadcast` from a socket bound to the local
// address of that subnet's interface, and collects the answers (one per
// host, at most `maxAnswers`) that arrive within `timeoutMs`.
SnmpOutcome SnmpBroadcast(uint32_t localAddress, uint32_t broadcast, snmp::Request& request, DWORD timeoutMs,
                          size_t maxAnswers, std::vector<SnmpReply>& replies);
