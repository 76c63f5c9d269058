/*
 * Turns requests into BER bytes and checks and decodes the datagrams that come back. Encoding
 * works from the inside out, since each element carries its content's length in front. Decoding
 * goes from the outside in: each element read yields a window on its own content, and later reads
 * are confined to that window, so an inner length cannot reach past its container. ReadAnswer adds
 * the comparison with the request on top of DecodeResponse. The remaining functions convert object
 * identifiers and values to and from text.
 */
#include "SnmpMessage.h"

#include <algorithm>
#include <cstdio>

namespace snmp {

namespace {

constexpr uint8_t kTagSequence = 0x30;

// ---- Encoding -------------------------------------------------------------------

void PutLength(std::string& out, size_t length) {
    // Lengths below 128 take one byte. Longer ones take a byte with the high bit set and the count
    // of length bytes, then the length with its high byte first: 300 becomes 82 01 2C.
    if (length < 0x80) {
        out += static_cast<char>(length);
        return;
    }
    std::string bytes;
    for (size_t n = length; n; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
    out += static_cast<char>(0x80 | bytes.size());
    out += bytes;
}

void PutTlv(std::string& out, uint8_t tag, const std::string& content) {
    out += static_cast<char>(tag);
    PutLength(out, content.size());
    out += content;
}

// Writes all eight bytes in two's complement, high byte first, then trims. 128 becomes 00 80,
// because a lone 80 would read as -128; -1 becomes FF.
std::string IntegerContent(int64_t value) {
    std::string bytes;
    for (int i = 7; i >= 0; --i) bytes += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
    // The shortest form: drop a leading byte that only repeats the sign.
    size_t start = 0;
    // Stops before the last byte, so zero still encodes as one byte 00.
    while (start + 1 < bytes.size()) {
        uint8_t b = static_cast<uint8_t>(bytes[start]);
        uint8_t next = static_cast<uint8_t>(bytes[start + 1]);
        if ((b == 0x00 && !(next & 0x80)) || (b == 0xFF && (next & 0x80)))
            ++start;
        else
            break;
    }
    return bytes.substr(start);
}

// Base 128, high group first, with the high bit on every byte but the last. The groups are
// gathered from the low end and written in reverse: 311 is 2 * 128 + 55 and becomes 82 37. Five
// groups cover 32 bits.
void PutSubId(std::string& out, uint32_t value) {
    char groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n > 1) out += static_cast<char>(groups[--n] | 0x80);
    out += groups[0];
}

bool OidContent(const Oid& oid, std::string& out) {
    if (oid.size() < 2 || oid.size() > kMaxOidParts || oid[0] > 2 || (oid[0] < 2 && oid[1] >= 40)) return false;
    // The first two parts share one number, 40 * first + second, so 1.3 becomes 43. This bound
    // keeps 80 + second within 32 bits.
    if (oid[1] > 0xFFFFFFFFu - 80) return false;
    out.clear();
    PutSubId(out, oid[0] * 40 + oid[1]);
    for (size_t i = 2; i < oid.size(); ++i) PutSubId(out, oid[i]);
    return true;
}

// ---- Decoding -----------------------------------------------------------------------

// A window on the datagram; every read checks the bytes it needs.
struct Reader {
    const uint8_t* p;
    size_t left;
};

struct Tlv {
    uint8_t tag = 0;
    Reader content{nullptr, 0};
};

// Reads one tag, length and content, and moves `in` past them. On a failure `in` stays where it
// was.
Decoded ReadTlv(Reader& in, Tlv& tlv) {
    if (in.left < 2) return Decoded::Truncated;
    tlv.tag = in.p[0];
    if ((tlv.tag & 0x1F) == 0x1F) return Decoded::BadTag;  // no multi-byte tags in SNMP
    uint8_t first = in.p[1];
    size_t used = 2, length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        size_t count = first & 0x7F;
        if (count == 0 || count > 4) return Decoded::BadLength;  // indefinite or absurd
        if (in.left < 2 + count) return Decoded::Truncated;
        // At most four bytes are shifted in, so the length fits even a 32-bit size_t.
        for (size_t i = 0; i < count; ++i) length = (length << 8) | in.p[2 + i];
        used += count;
    }
    if (length > kMaxMessage) return Decoded::BadLength;
    // Compared by subtraction, which cannot wrap: the checks above made sure that `used` bytes are
    // there. Adding `used` to a hostile length instead could overflow.
    if (length > in.left - used) return Decoded::Truncated;
    tlv.content = Reader{in.p + used, length};
    in.p += used + length;
    in.left -= used + length;
    return Decoded::Ok;
}

// A wrong tag is noticed only after the element has been consumed, so the caller cannot retry it
// as another type.
Decoded Expect(Reader& in, uint8_t tag, Reader& content) {
    Tlv tlv;
    Decoded d = ReadTlv(in, tlv);
    if (d != Decoded::Ok) return d;
    if (tlv.tag != tag) return Decoded::BadTag;
    content = tlv.content;
    return Decoded::Ok;
}

Decoded SignedValue(const Reader& c, size_t maxBytes, int64_t& value) {
    if (c.left == 0 || c.left > maxBytes) return Decoded::BadValue;
    // Starting with all ones extends the sign of a negative number: FF 7F gives -129.
    uint64_t v = (c.p[0] & 0x80) ? ~0ull : 0;
    for (size_t i = 0; i < c.left; ++i) v = (v << 8) | c.p[i];
    value = static_cast<int64_t>(v);
    return Decoded::Ok;
}

// Unsigned of `bits` bits: at most bits/8 bytes, plus one leading zero.
Decoded UnsignedValue(const Reader& c, unsigned bits, uint64_t& value) {
    size_t width = bits / 8;
    if (c.left == 0 || c.left > width + 1) return Decoded::BadValue;
    // The extra byte is there for values with the top bit set: 4294967295 arrives as 00 FF FF FF
    // FF.
    if (c.left == width + 1 && c.p[0] != 0) return Decoded::BadValue;
    if (c.p[0] & 0x80) return Decoded::BadValue;  // negative: not an unsigned value
    uint64_t v = 0;
    for (size_t i = 0; i < c.left; ++i) v = (v << 8) | c.p[i];
    value = v;
    return Decoded::Ok;
}

Decoded Int32Field(Reader& in, int32_t& value) {
    Reader c;
    Decoded d = Expect(in, VALUE_INTEGER, c);
    if (d != Decoded::Ok) return d;
    int64_t v = 0;
    // Four bytes at most, so the narrowing below loses nothing.
    d = SignedValue(c, 4, v);
    if (d != Decoded::Ok) return d;
    value = static_cast<int32_t>(v);
    return Decoded::Ok;
}

// Reverses OidContent: seven bits from each byte, and a clear high bit ends the part.
Decoded OidValue(const Reader& c, Oid& oid) {
    oid.clear();
    if (c.left == 0) return Decoded::BadValue;
    uint64_t part = 0;
    size_t groups = 0;
    bool first = true;
    for (size_t i = 0; i < c.left; ++i) {
        uint8_t b = c.p[i];
        if (groups == 0 && b == 0x80) return Decoded::BadValue;  // not the shortest form
        part = (part << 7) | (b & 0x7F);
        // Five groups hold 35 bits, which fit the 64-bit accumulator, so the range check sees the
        // true value before it is narrowed.
        if (++groups > 5 || part > 0xFFFFFFFFull) return Decoded::BadValue;
        if (b & 0x80) continue;
        if (first) {
            // Splits the shared first number: 43 gives 1.3. From 80 on the first part is 2 and the
            // rest belongs to the second, so 1079 gives 2.999.
            uint32_t x = part < 40 ? 0 : part < 80 ? 1 : 2;
            oid.push_back(x);
            oid.push_back(static_cast<uint32_t>(part - 40 * x));
            first = false;
        } else {
            oid.push_back(static_cast<uint32_t>(part));
        }
        if (oid.size() > kMaxOidParts) return Decoded::TooLarge;
        part = 0;
        groups = 0;
    }
    if (groups != 0) return Decoded::BadValue;  // the last part runs on
    return Decoded::Ok;
}

// Fills the one field that belongs to the tag and leaves the others at their defaults. A tag not
// listed is refused, which fails the whole datagram.
Decoded ReadValue(const Tlv& tlv, Value& value) {
    value = Value();
    value.type = tlv.tag;
    const Reader& c = tlv.content;
    switch (tlv.tag) {
    case VALUE_INTEGER: return SignedValue(c, 4, value.integer);
    case VALUE_OCTETS:
    case VALUE_OPAQUE:
        value.bytes.assign(reinterpret_cast<const char*>(c.p), c.left);
        return Decoded::Ok;
    case VALUE_IPADDRESS:
        if (c.left != 4) return Decoded::BadValue;
        value.bytes.assign(reinterpret_cast<const char*>(c.p), c.left);
        return Decoded::Ok;
    case VALUE_COUNTER32:
    case VALUE_GAUGE32:
    case VALUE_TIMETICKS: return UnsignedValue(c, 32, value.number);
    case VALUE_COUNTER64: return UnsignedValue(c, 64, value.number);
    case VALUE_OID: return OidValue(c, value.oid);
    case VALUE_NULL:
    case VALUE_NO_SUCH_OBJECT:
    case VALUE_NO_SUCH_INSTANCE:
    case VALUE_END_OF_VIEW: return c.left == 0 ? Decoded::Ok : Decoded::BadValue;
    default: return Decoded::BadTag;
    }
}

bool OidLess(const Oid& a, const Oid& b) { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace

bool ParseOid(const std::string& text, Oid& oid) {
    oid.clear();
    size_t i = (!text.empty() && text[0] == '.') ? 1 : 0;
    if (i >= text.size()) return false;
    while (i < text.size()) {
        uint64_t part = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            part = part * 10 + static_cast<unsigned>(text[i] - '0');
            // Checked after every digit, so a long run of digits is refused before the 64-bit sum
            // could overflow.
            if (part > 0xFFFFFFFFull) return false;
            ++i;
            ++digits;
        }
        if (digits == 0) return false;
        oid.push_back(static_cast<uint32_t>(part));
        if (oid.size() > kMaxOidParts) return false;
        if (i < text.size()) {
            // A dot must have something after it, so "1.3." fails here and "1..3" fails on the
            // missing digits.
            if (text[i] != '.' || i + 1 == text.size()) return false;
            ++i;
        }
    }
    // Encoded only for its checks on the number of parts and the first two of them; whatever
    // parses here can also be encoded.
    std::string content;
    return OidContent(oid, content);
}

std::string OidText(const Oid& oid) {
    std::string text;
    for (size_t i = 0; i < oid.size(); ++i) {
        if (i) text += '.';
        text += std::to_string(oid[i]);
    }
    return text;
}

bool OidStartsWith(const Oid& oid, const Oid& prefix) {
    // The size comparison comes first because std::equal reads as many parts of `oid` as the
    // prefix has.
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

std::string EncodeRequest(const Request& request) {
    std::string bindings;
    for (const Oid& oid : request.oids) {
        std::string content, binding;
        // Empty is unambiguous as a failure: a finished datagram has at least its outer tag and
        // length.
        if (!OidContent(oid, content)) return std::string();
        PutTlv(binding, VALUE_OID, content);
        // A request carries a null in the place where the response puts the value.
        PutTlv(binding, VALUE_NULL, std::string());
        PutTlv(bindings, kTagSequence, binding);
    }
    std::string pdu;
    PutTlv(pdu, VALUE_INTEGER, IntegerContent(request.requestId));
    // Error status and error index, both zero in a request.
    PutTlv(pdu, VALUE_INTEGER, IntegerContent(0));
    PutTlv(pdu, VALUE_INTEGER, IntegerContent(0));
    PutTlv(pdu, kTagSequence, bindings);
    std::string message;
    PutTlv(message, VALUE_INTEGER, IntegerContent(request.version));
    PutTlv(message, VALUE_OCTETS, request.community);
    PutTlv(message, request.pdu, pdu);
    std::string datagram;
    PutTlv(datagram, kTagSequence, message);
    return datagram;
}

Decoded DecodeResponse(const uint8_t* data, size_t size, Response& response) {
    // Cleared first, but filled as the fields are read, so after a failure it may hold part of a
    // message. Use it only when the result allows.
    response = Response();
    if (size > kMaxMessage) return Decoded::TooLarge;
    Reader all{data, size};
    Reader message;
    Decoded d = Expect(all, kTagSequence, message);
    if (d != Decoded::Ok) return d;
    if (all.left) return Decoded::TrailingBytes;

    int32_t version = 0;
    if ((d = Int32Field(message, version)) != Decoded::Ok) return d;
    response.version = version;
    Reader community;
    if ((d = Expect(message, VALUE_OCTETS, community)) != Decoded::Ok) return d;
    if (community.left > kMaxCommunity) return Decoded::TooLarge;
    response.community.assign(reinterpret_cast<const char*>(community.p), community.left);

    Tlv pdu;
    if ((d = ReadTlv(message, pdu)) != Decoded::Ok) return d;
    if (message.left) return Decoded::TrailingBytes;
    if ((pdu.tag & 0xE0) != 0xA0) return Decoded::BadTag;  // a context-specific constructed PDU
    response.pdu = pdu.tag;
    // A reference, so the reads below shrink the PDU's own window and the trailing-bytes check
    // sees what is left.
    Reader& body = pdu.content;
    int32_t errorStatus = 0, errorIndex = 0;
    if ((d = Int32Field(body, response.requestId)) != Decoded::Ok) return d;
    if ((d = Int32Field(body, errorStatus)) != Decoded::Ok) return d;
    if ((d = Int32Field(body, errorIndex)) != Decoded::Ok) return d;
    response.errorStatus = errorStatus;
    response.errorIndex = errorIndex;
    Reader list;
    if ((d = Expect(body, kTagSequence, list)) != Decoded::Ok) return d;
    if (body.left) return Decoded::TrailingBytes;
    // Each pass consumes an element of at least two bytes or returns, so the loop ends. An empty
    // list is accepted here; ReadAnswer compares the count.
    while (list.left) {
        if (response.bindings.size() == kMaxBindings) return Decoded::TooLarge;
        Reader binding;
        if ((d = Expect(list, kTagSequence, binding)) != Decoded::Ok) return d;
        Binding b;
        Reader name;
        if ((d = Expect(binding, VALUE_OID, name)) != Decoded::Ok) return d;
        if ((d = OidValue(name, b.oid)) != Decoded::Ok) return d;
        Tlv value;
        if ((d = ReadTlv(binding, value)) != Decoded::Ok) return d;
        if ((d = ReadValue(value, b.value)) != Decoded::Ok) return d;
        if (binding.left) return Decoded::TrailingBytes;
        response.bindings.push_back(std::move(b));
    }
    return Decoded::Ok;
}

Decoded ReadAnswer(const Request& request, const uint8_t* data, size_t size, Response& response) {
    Decoded d = DecodeResponse(data, size, response);
    if (d != Decoded::Ok) return d;
    // The identity checks come before the error status, so ErrorStatus means that this very
    // request was answered. SnmpAsk relies on that to end its wait.
    if (response.pdu != PDU_RESPONSE) return Decoded::NotResponse;
    if (response.version != request.version) return Decoded::WrongVersion;
    if (response.community != request.community) return Decoded::WrongCommunity;
    if (response.requestId != request.requestId) return Decoded::WrongRequestId;
    // Tested before the bindings, so an error is reported as such whatever the bindings hold.
    if (response.errorStatus != kNoError) return Decoded::ErrorStatus;
    if (response.bindings.size() != request.oids.size()) return Decoded::WrongBindings;
    for (size_t i = 0; i < request.oids.size(); ++i) {
        const Oid& asked = request.oids[i];
        const Oid& got = response.bindings[i].oid;
        // GET answers the objects asked; GETNEXT the ones after them (or
        // the end of the view at the same name).
        bool fits = request.pdu == PDU_GETNEXT
                        ? (OidLess(asked, got) || (got == asked && response.bindings[i].value.IsException()))
                        : got == asked;
        // A GET for a missing object still passes when the name matches and the value is an
        // exception; callers must ask IsException before using the value.
        if (!fits) return Decoded::WrongBindings;
    }
    return Decoded::Ok;
}

std::string ValueText(const Value& value) {
    char buffer[32];
    switch (value.type) {
    case VALUE_INTEGER: return std::to_string(value.integer);
    case VALUE_COUNTER32:
    case VALUE_GAUGE32:
    case VALUE_TIMETICKS:
    case VALUE_COUNTER64: return std::to_string(value.number);
    case VALUE_OID: return OidText(value.oid);
    case VALUE_IPADDRESS:
        // The decoder guarantees four bytes, but a Value built elsewhere may not have them.
        if (value.bytes.size() != 4) return std::string();
        std::snprintf(buffer, sizeof(buffer), "%u.%u.%u.%u", static_cast<uint8_t>(value.bytes[0]),
                      static_cast<uint8_t>(value.bytes[1]), static_cast<uint8_t>(value.bytes[2]),
                      static_cast<uint8_t>(value.bytes[3]));
        return buffer;
    case VALUE_OCTETS:
    case VALUE_OPAQUE: return value.bytes;
    // Null and the exceptions have no text, so they look the same as an empty octet string.
    default: return std::string();
    }
}

std::string MacText(const Value& value) {
    if (value.type != VALUE_OCTETS || value.bytes.size() != 6) return std::string();
    // Six pairs of digits, five colons and the terminator make 18.
    char buffer[18];
    // Read as unsigned: a negative char would be widened with its sign and print as FFFFFFC8
    // instead of C8.
    const auto* b = reinterpret_cast<const uint8_t*>(value.bytes.data());
    std::snprintf(buffer, sizeof(buffer), "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return buffer;
}

}  // namespace snmp
