// The SNMP response decoder on arbitrary datagrams, and the answer check
// against a GET of the values the printer search asks for. What a decoded
// answer holds stays within the decoder's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "printers/SnmpMessage.h"

namespace {
// Aborts rather than returning an error, because libFuzzer records an input as failing only when
// the process dies; the message on stderr tells which rule broke.
void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    snmp::Response response;
    if (snmp::DecodeResponse(data, size, response) == snmp::Decoded::Ok) {
        Check(size <= snmp::kMaxMessage, "message within its bound");
        Check(response.bindings.size() <= snmp::kMaxBindings, "bindings within their bound");
        Check(response.community.size() <= snmp::kMaxCommunity, "community within its bound");
        for (const snmp::Binding& binding : response.bindings) {
            // Two is the least because BER packs the first two parts of a name into its first byte
            // or bytes.
            Check(binding.oid.size() >= 2 && binding.oid.size() <= snmp::kMaxOidParts, "name within its bound");
            // Strictly less, since a value's tag and length take up bytes of the datagram too.
            Check(binding.value.bytes.size() < size, "value inside the datagram");
            Check(binding.value.oid.size() <= snmp::kMaxOidParts, "OID value within its bound");
            // The texts are dropped; the calls run so that a crash on odd value bytes shows up.
            snmp::ValueText(binding.value);
            snmp::MacText(binding.value);
            Check(!snmp::OidText(binding.oid).empty(), "a name has text");
        }
    }
    snmp::Request request;
    request.version = snmp::kVersion2c;
    // Fixed, so a saved input replays the same way.
    request.requestId = 0x1234;
    request.oids = {{1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1}, {1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1}};
    // The response still holds what the first decode left, so bindings kept from it would upset
    // the count below.
    if (snmp::ReadAnswer(request, data, size, response) == snmp::Decoded::Ok) {
        Check(response.requestId == request.requestId, "the answer to our request");
        Check(response.bindings.size() == request.oids.size(), "one binding per object");
    }
    return 0;
}
