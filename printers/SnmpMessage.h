// SNMP messages as network printers answer them: version 1 and 2c, the
// community "public", GET and GETNEXT requests and their responses, in the
// basic encoding rules. No Windows header: the decoder reads what a device
// on the network sends and builds natively for the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace snmp {

constexpr int kVersion1 = 0;
constexpr int kVersion2c = 1;
constexpr char kPublic[] = "public";

// Bounds of what a response may hold; anything beyond them is refused.
constexpr size_t kMaxMessage = 1472;  // one Ethernet datagram, what printers send
constexpr size_t kMaxOidParts = 64;
constexpr size_t kMaxBindings = 32;
constexpr size_t kMaxCommunity = 64;

enum PduType : uint8_t {
    PDU_GET = 0xA0,
    PDU_GETNEXT = 0xA1,
    PDU_RESPONSE = 0xA2,
};

enum ValueType : uint8_t {
    VALUE_INTEGER = 0x02,
    VALUE_OCTETS = 0x04,
    VALUE_NULL = 0x05,
    VALUE_OID = 0x06,
    VALUE_IPADDRESS = 0x40,
    VALUE_COUNTER32 = 0x41,
    VALUE_GAUGE32 = 0x42,
    VALUE_TIMETICKS = 0x43,
    VALUE_OPAQUE = 0x44,
    VALUE_COUNTER64 = 0x46,
    // Version 2c exceptions in place of a value.
    VALUE_NO_SUCH_OBJECT = 0x80,
    VALUE_NO_SUCH_INSTANCE = 0x81,
    VALUE_END_OF_VIEW = 0x82,
};

// Error status of a response (noError 0, tooBig 1, noSuchName 2, ...).
constexpr int kNoError = 0;

using Oid = std::vector<uint32_t>;

struct Value {
    uint8_t type = VALUE_NULL;
    int64_t integer = 0;  // INTEGER (signed)
    uint64_t number = 0;  // Counter32, Gauge32, TimeTicks, Counter64
    std::string bytes;    // OCTET STRING, Opaque, IpAddress (4 bytes)
    Oid oid;              // OBJECT IDENTIFIER
    bool IsException() const { return type >= VALUE_NO_SUCH_OBJECT && type <= VALUE_END_OF_VIEW; }
};

struct Binding {
    Oid oid;
    Value value;
};

struct Request {
    int version = kVersion1;
    std::string community = kPublic;
    uint8_t pdu = PDU_GET;
    int32_t requestId = 0;
    std::vector<Oid> oids;
};

struct Response {
    int version = 0;
    std::string community;
    uint8_t pdu = 0;
    int32_t requestId = 0;
    int errorStatus = 0;
    int errorIndex = 0;
    std::vector<Binding> bindings;
};

enum class Decoded {
    Ok,
    Truncated,       // a length runs past the end of its container
    BadLength,       // indefinite, over-long or more than four length bytes
    BadTag,          // another type where the structure needs one
    BadValue,        // an integer wider than its type, a broken OID
    TooLarge,        // beyond the bounds above
    TrailingBytes,   // bytes after the message or inside a structure
    NotResponse,     // a request or trap instead of a response
    WrongVersion,    // not the version that was asked
    WrongCommunity,  // not the community that was asked
    WrongRequestId,  // an answer to another request
    WrongBindings,   // not one binding per requested object
    ErrorStatus,     // the agent answered with an error
};

// "1.3.6.1.2.1.1.1.0" (a leading dot is allowed); false for anything else,
// fewer than two parts, or a first part over 2.
bool ParseOid(const std::string& text, Oid& oid);
std::string OidText(const Oid& oid);
// True when `oid` lies inside the subtree `prefix` (or equals it).
bool OidStartsWith(const Oid& oid, const Oid& prefix);

// The request as one datagram; empty when an OID cannot be encoded.
std::string EncodeRequest(const Request& request);

// Reads one datagram; Ok or the first fault found. Nothing is read beyond
// `size` bytes.
Decoded DecodeResponse(const uint8_t* data, size_t size, Response& response);

// Decodes and checks the answer against its request: a response PDU, the
// same version, community and request id, one binding per requested object
// (GET: the same objects in order), no error status.
Decoded ReadAnswer(const Request& request, const uint8_t* data, size_t size, Response& response);

// The value as text: octet strings as they are, numbers in decimal, an OID
// dotted, an IpAddress dotted, six-byte strings too (a MAC address is read
// with MacText).
std::string ValueText(const Value& value);
// "02:77:00:00:00:11" from a six-byte octet string; empty otherwise.
std::string MacText(const Value& value);

}  // namespace snmp
