// SNMP messages: the request as it goes on the wire, and responses of every
// value type, broken ones and answers to other requests as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/SnmpMessage.h"

using namespace snmp;

namespace {

// A small builder of BER on the test's side, written apart from the product's.
std::string Len(size_t n) {
    // BER lengths below 128 are one byte holding the length itself. Longer ones start with 0x80
    // plus the number of length bytes, high byte first: 200 becomes 81 C8 and 300 becomes 82 01
    // 2C. Two length bytes are the most this builder writes, so content must stay below 65536
    // bytes.
    if (n < 0x80) return std::string(1, static_cast<char>(n));
    if (n < 0x100) return std::string("\x81") + static_cast<char>(n);
    return std::string("\x82") + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF);
}
// Content arrives already encoded, so messages are built from the inside out and each enclosing
// length is taken from finished bytes. T(0x05, "") gives 05 00.
std::string T(uint8_t tag, const std::string& content) { return std::string(1, static_cast<char>(tag)) + Len(content.size()) + content; }
std::string Seq(const std::string& content) { return T(0x30, content); }
// Values from -128 to 127 take one byte and all others take four, even where two would do: 0x1234
// becomes 02 04 00 00 12 34. Decoding tests can use any value, but a byte-for-byte comparison with
// the encoder needs one whose shortest form has one or four bytes.
std::string Int(int v) {
    if (v >= -128 && v < 128) return T(0x02, std::string(1, static_cast<char>(v)));
    return T(0x02, std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)});
}
// A literal passed here ends at its first zero byte. Content with a zero inside has to come as a
// std::string with an explicit length.
std::string Str(const std::string& s) { return T(0x04, s); }
// 1.3.6.1.2.1.43.5.1.1.17.1 (prtGeneralSerialNumber.1)
const std::string kSerialOidBytes = T(0x06, std::string("\x2b\x06\x01\x02\x01\x2b\x05\x01\x01\x11\x01", 11));
// The same object as kSerialOidBytes, part by part; change the two together. Twelve parts fit in
// eleven content bytes because the first two share one: 1 * 40 + 3 = 43, which is 0x2b.
const Oid kSerialOid = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1};

// Bindings are passed as finished sequences set one after another, and an empty string makes an
// empty list (30 00). On the wire version 1 is the number 0 and version 2c is 1, which is why
// cases below pass a bare 1.
std::string Message(int version, const std::string& community, uint8_t pdu, int requestId, int errorStatus,
                    const std::string& bindings) {
    // The third integer is the error index. It points at the first binding as soon as there is an
    // error status and is 0 otherwise.
    return Seq(Int(version) + Str(community) +
               T(pdu, Int(requestId) + Int(errorStatus) + Int(errorStatus ? 1 : 0) + Seq(bindings)));
}
// The defaults agree with SerialRequest in id, version, community and object, so a case that
// changes one argument differs from a good answer in that one point. The value must be a complete
// TLV.
std::string Answer(const std::string& value, int requestId = 0x1234, int version = kVersion2c) {
    return Message(version, "public", PDU_RESPONSE, requestId, 0, Seq(kSerialOidBytes + value));
}

// The community is left at the default of Request, which the encoding tests below expect to be
// "public".
Request SerialRequest(int version = kVersion2c) {
    Request r;
    r.version = version;
    r.pdu = PDU_GET;
    r.requestId = 0x1234;
    r.oids = {kSerialOid};
    return r;
}

// Runs the decoder together with the check against the request. The caller owns the response and
// may pass the same one again for the next datagram.
Decoded Read(const std::string& datagram, Response& response, const Request& request = SerialRequest()) {
    return ReadAnswer(request, reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), response);
}

TEST(SnmpRequest, EncodesAGetOfVersion1ByteForByte) {
    Request r = SerialRequest(kVersion1);
    // An id that needs all four bytes, so that Int and a shortest-form encoder agree. With 0x1234
    // Int would write four bytes where two are enough.
    r.requestId = 0x01020304;
    // A request carries zero for error status and error index, and a null value (05 00) beside
    // each object it asks for.
    std::string expected = Seq(Int(0) + Str("public") +
                               T(0xA0, Int(0x01020304) + Int(0) + Int(0) + Seq(Seq(kSerialOidBytes + T(0x05, "")))));
    EXPECT_EQ(EncodeRequest(r), expected);
}

TEST(SnmpRequest, EncodesGetNextNegativeIdsAndLargeSubIdentifiers) {
    Request r;
    r.version = kVersion2c;
    r.pdu = PDU_GETNEXT;
    r.requestId = -1;
    // These parts need more than seven bits. 2699 is 21 * 128 + 11, so it is written 95 0B, the
    // high bit marking that another byte follows. 4294967295 is the largest part and takes five
    // bytes, 8F FF FF FF 7F.
    r.oids = {{1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1}, {1, 3, 4294967295u}};
    std::string pen = std::string("\x2b\x06\x01\x04\x01\x95\x0b\x01\x02\x01\x02\x01\x01\x03\x01", 15);
    std::string big = std::string("\x2b\x8f\xff\xff\xff\x7f", 6);
    std::string expected = Seq(Int(1) + Str("public") +
                               T(0xA1, T(0x02, "\xff") + Int(0) + Int(0) +
                                           Seq(Seq(T(0x06, pen) + T(0x05, "")) + Seq(T(0x06, big) + T(0x05, "")))));
    EXPECT_EQ(EncodeRequest(r), expected);
    // And the encoder's request decodes as what it asked (the tag aside).
    Response back;
    std::string wire = EncodeRequest(r);
    // DecodeResponse checks the structure but not the kind of message, so a GETNEXT request
    // passes. ReadAnswer is the one that refuses a request, as the case ARequestNotAnAnswer shows.
    ASSERT_EQ(DecodeResponse(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back), Decoded::Ok);
    EXPECT_EQ(back.requestId, -1);
    ASSERT_EQ(back.bindings.size(), 2u);
    EXPECT_EQ(back.bindings[0].oid, r.oids[0]);
    EXPECT_EQ(back.bindings[1].oid, r.oids[1]);
}

TEST(SnmpRequest, RefusesOidsThatCannotBeEncoded) {
    Request r = SerialRequest();
    // The first two parts are packed into one byte, so a single part has no encoding, and the
    // first part may be at most 2. The last list is made of small valid numbers and is refused for
    // its count alone. An empty string is the encoder's sign of failure.
    r.oids = {{1}};
    EXPECT_EQ(EncodeRequest(r), "");
    r.oids = {{3, 1}};
    EXPECT_EQ(EncodeRequest(r), "");
    r.oids = {Oid(kMaxOidParts + 1, 1)};
    EXPECT_EQ(EncodeRequest(r), "");
}

TEST(SnmpOid, ParsesAndPrintsDottedText) {
    Oid oid;
    // A leading dot is accepted on input and is not printed back.
    ASSERT_TRUE(ParseOid(".1.3.6.1.2.1.43.5.1.1.17.1", oid));
    EXPECT_EQ(oid, kSerialOid);
    EXPECT_EQ(OidText(oid), "1.3.6.1.2.1.43.5.1.1.17.1");
    // Besides the malformed texts, the list holds a single part, a first part above 2, and
    // 4294967296, which is one more than 32 bits can hold.
    for (const char* bad : {"", ".", "1", "1..3", "1.3.", "4.1", "1.3.x", "1.3.4294967296"})
        EXPECT_FALSE(ParseOid(bad, oid)) << bad;
    EXPECT_TRUE(OidStartsWith(kSerialOid, {1, 3, 6, 1, 2, 1, 43}));
    // With the arguments the other way round the prefix is longer than the object. The shared
    // parts are equal, so the length has to decide.
    EXPECT_FALSE(OidStartsWith({1, 3, 6}, kSerialOid));
}

// One row of the type table: what goes on the wire, the type it must decode to and the text it
// must print as. The name becomes part of the test's name, so it has to be unique in the table and
// made of letters and digits.
struct ValueCase {
    const char* name;
    std::string value;  // the value's TLV
    uint8_t type;
    std::string text;  // ValueText
};

class SnmpValue : public testing::TestWithParam<ValueCase> {};

TEST_P(SnmpValue, DecodesEachTypeAPrinterSends) {
    const ValueCase& c = GetParam();
    Response response;
    // An assertion and not an expectation, since the lines below index the first binding.
    ASSERT_EQ(Read(Answer(c.value), response), Decoded::Ok);
    ASSERT_EQ(response.bindings.size(), 1u);
    EXPECT_EQ(response.bindings[0].oid, kSerialOid);
    EXPECT_EQ(response.bindings[0].value.type, c.type);
    EXPECT_EQ(ValueText(response.bindings[0].value), c.text);
}

// BER integers are signed, so unsigned values with the top bit set carry a leading zero:
// Counter32Top is 00 FF FF FF FF, five bytes for a 32-bit number, and Counter64 takes nine.
// TimeTicks 01 00 is 1 * 256 + 0. The empty string, the null and the three exception values all
// print as empty text, so just the type tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Types, SnmpValue,
    testing::Values(ValueCase{"Octets", Str("VN0012345"), VALUE_OCTETS, "VN0012345"},
                    ValueCase{"EmptyOctets", Str(""), VALUE_OCTETS, ""},
                    ValueCase{"Integer", Int(3), VALUE_INTEGER, "3"},
                    ValueCase{"NegativeInteger", Int(-2), VALUE_INTEGER, "-2"},
                    ValueCase{"WideInteger", Int(-100000), VALUE_INTEGER, "-100000"},
                    ValueCase{"Oid", T(0x06, "\x2b\x06\x01\x02\x01\x19\x03\x01\x05"), VALUE_OID, "1.3.6.1.2.1.25.3.1.5"},
                    ValueCase{"IpAddress", T(0x40, std::string("\x0a\x4d\x00\x0b", 4)), VALUE_IPADDRESS, "10.77.0.11"},
                    ValueCase{"Counter32Top", T(0x41, std::string("\x00\xff\xff\xff\xff", 5)), VALUE_COUNTER32,
                              "4294967295"},
                    ValueCase{"Gauge32", T(0x42, "\x64"), VALUE_GAUGE32, "100"},
                    ValueCase{"TimeTicks", T(0x43, std::string("\x01\x00", 2)), VALUE_TIMETICKS, "256"},
                    ValueCase{"Counter64", T(0x46, std::string("\x00\xff\xff\xff\xff\xff\xff\xff\xff", 9)),
                              VALUE_COUNTER64, "18446744073709551615"},
                    ValueCase{"Null", T(0x05, ""), VALUE_NULL, ""},
                    ValueCase{"NoSuchObject", T(0x80, ""), VALUE_NO_SUCH_OBJECT, ""},
                    ValueCase{"NoSuchInstance", T(0x81, ""), VALUE_NO_SUCH_INSTANCE, ""},
                    ValueCase{"EndOfMibView", T(0x82, ""), VALUE_END_OF_VIEW, ""}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(SnmpValue, ReadsAMacAddressFromSixBytes) {
    Response response;
    // Zero bytes inside the address call for the explicit length of 6. The second read passes the
    // same response, so its binding must replace this one.
    ASSERT_EQ(Read(Answer(Str(std::string("\x02\x77\x00\x00\x00\x11", 6))), response), Decoded::Ok);
    EXPECT_EQ(MacText(response.bindings[0].value), "02:77:00:00:00:11");
    ASSERT_EQ(Read(Answer(Str("12345")), response), Decoded::Ok);
    // Five bytes are no address, and the result is empty text instead of a shorter address.
    EXPECT_EQ(MacText(response.bindings[0].value), "");
}

// One row of the fault table: a whole datagram and the single outcome it must give when read as
// the answer to the default request.
struct FaultCase {
    const char* name;
    std::string datagram;
    Decoded expected;
};

class SnmpFault : public testing::TestWithParam<FaultCase> {};

TEST_P(SnmpFault, RefusesWhatIsBrokenOrNotTheAnswer) {
    const FaultCase& c = GetParam();
    Response response;
    EXPECT_EQ(Read(c.datagram, response), c.expected);
}

// Built from kSerialOidBytes, so it must stay below it: objects in one source file are initialised
// in the order they are defined. It is 55 bytes long with an outer length of 53, and the fault
// table takes it apart by position.
const std::string kGood = Answer(Str("VN0012345"));

// Keeping 9 bytes of kGood leaves the outer header, the version, the community's header and "pu",
// so the cut falls inside the community.
std::string Cut(const std::string& s, size_t keep) { return s.substr(0, keep); }
// The message with its outer length claimed longer than it is.
std::string OuterLength(const std::string& s, uint8_t length) {
    // Byte 1 is the whole outer length just as long as the message uses the one-byte form, so this
    // suits messages with less than 128 bytes of content. The table's substr(2) calls rest on the
    // same condition.
    std::string out = s;
    out[1] = static_cast<char>(length);
    return out;
}

// Lengths that reach past the available bytes count as truncated, while length forms the decoder
// does not take are bad lengths. 0x1F is the mark of a tag that goes on in further bytes. In
// OidRunsOn the last byte, 86, announces another that is not there. In OidPartOver32Bits the bytes
// 90 80 80 80 00 stand for 16 * 2^28, which is 2^32, one too many. NegativeCounter is FF, which is
// -1 when read as a signed integer.
INSTANTIATE_TEST_SUITE_P(
    Faults, SnmpFault,
    testing::Values(
        FaultCase{"Empty", "", Decoded::Truncated}, FaultCase{"OneByte", "\x30", Decoded::Truncated},
        FaultCase{"CutInTheCommunity", Cut(kGood, 9), Decoded::Truncated},
        FaultCase{"CutInTheValue", Cut(kGood, kGood.size() - 1), Decoded::Truncated},
        FaultCase{"OuterLengthTooLong", OuterLength(kGood, 0x7F), Decoded::Truncated},
        FaultCase{"TrailingByte", kGood + "x", Decoded::TrailingBytes},
        FaultCase{"IndefiniteLength", std::string("\x30\x80", 2) + kGood.substr(2) + std::string(2, '\0'),
                  Decoded::BadLength},
        FaultCase{"FiveLengthBytes", std::string("\x30\x85\x00\x00\x00\x00\x10", 7), Decoded::BadLength},
        FaultCase{"HugeLength", std::string("\x30\x84\x7f\xff\xff\xff", 6) + kGood.substr(2), Decoded::BadLength},
        FaultCase{"ValueLengthPastItsBinding",
                  Message(1, "public", PDU_RESPONSE, 0x1234, 0, Seq(kSerialOidBytes + "\x04\x7f" + "abc")),
                  Decoded::Truncated},
        FaultCase{"NotASequence", T(0x31, kGood.substr(2)), Decoded::BadTag},
        FaultCase{"UnknownValueType", Answer(T(0x47, "x")), Decoded::BadTag},
        FaultCase{"MultiByteTag", Answer(std::string("\x1f\x01\x00", 3)), Decoded::BadTag},
        FaultCase{"IntegerTooWide", Answer(T(0x02, std::string("\x01\x00\x00\x00\x00", 5))), Decoded::BadValue},
        FaultCase{"EmptyInteger", Answer(T(0x02, "")), Decoded::BadValue},
        FaultCase{"NegativeCounter", Answer(T(0x41, "\xff")), Decoded::BadValue},
        FaultCase{"Counter32TooWide", Answer(T(0x41, std::string("\x01\x00\x00\x00\x00", 5))), Decoded::BadValue},
        FaultCase{"ShortIpAddress", Answer(T(0x40, "\x0a\x4d")), Decoded::BadValue},
        FaultCase{"NullWithContent", Answer(T(0x05, "x")), Decoded::BadValue},
        FaultCase{"OidRunsOn", Answer(T(0x06, "\x2b\x86")), Decoded::BadValue},
        FaultCase{"OidPartOver32Bits", Answer(T(0x06, "\x2b\x90\x80\x80\x80\x00")), Decoded::BadValue},
        FaultCase{"OidTooLong",
                  [] {
                      // The first byte stands for two parts and each 01 for one more, so this
                      // makes kMaxOidParts + 2 parts.
                      std::string parts(kMaxOidParts + 1, '\x01');  // 1.3 and 64 more parts
                      parts[0] = '\x2b';
                      return Answer(T(0x06, parts));
                  }(),
                  Decoded::TooLarge},
        FaultCase{"TooManyBindings",
                  [] {
                      std::string many;
                      // The loop runs through kMaxBindings itself and so adds one binding more
                      // than the limit. Each binding is well formed.
                      for (size_t i = 0; i <= kMaxBindings; ++i) many += Seq(kSerialOidBytes + T(0x05, ""));
                      return Message(1, "public", PDU_RESPONSE, 0x1234, 0, many);
                  }(),
                  Decoded::TooLarge},
        FaultCase{"DatagramTooLarge", Answer(Str(std::string(kMaxMessage, 'x'))), Decoded::TooLarge},
        FaultCase{"WrongRequestId", Answer(Str("VN0012345"), 0x1235), Decoded::WrongRequestId},
        FaultCase{"WrongVersion", Answer(Str("VN0012345"), 0x1234, kVersion1), Decoded::WrongVersion},
        FaultCase{"WrongCommunity",
                  Message(1, "private", PDU_RESPONSE, 0x1234, 0, Seq(kSerialOidBytes + Str("x"))),
                  Decoded::WrongCommunity},
        FaultCase{"ARequestNotAnAnswer", Message(1, "public", PDU_GET, 0x1234, 0, Seq(kSerialOidBytes + Str("x"))),
                  Decoded::NotResponse},
        FaultCase{"ErrorStatusNoSuchName",
                  Message(1, "public", PDU_RESPONSE, 0x1234, 2, Seq(kSerialOidBytes + T(0x05, ""))),
                  Decoded::ErrorStatus},
        FaultCase{"AnotherObject",
                  Message(1, "public", PDU_RESPONSE, 0x1234, 0,
                          Seq(T(0x06, "\x2b\x06\x01\x02\x01\x01\x01\x00") + Str("x"))),
                  Decoded::WrongBindings},
        FaultCase{"NoBinding", Message(1, "public", PDU_RESPONSE, 0x1234, 0, ""), Decoded::WrongBindings}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(SnmpAnswer, GetNextTakesTheObjectAfterTheOneAsked) {
    Request r = SerialRequest();
    r.pdu = PDU_GETNEXT;
    // The asked object is a prefix of the answered one, and a longer object sorts after its own
    // prefix, so 17.1 counts as following 17.
    r.oids = {{1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17}};
    Response response;
    EXPECT_EQ(Read(kGood, response, r), Decoded::Ok);
    EXPECT_EQ(ValueText(response.bindings[0].value), "VN0012345");
    // An answer that goes backwards is not the next object.
    r.oids = {{1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 18}};
    // The eleventh part decides here: 17 is below 18, so the same good datagram now lies before
    // the object asked for.
    EXPECT_EQ(Read(kGood, response, r), Decoded::WrongBindings);
}

}  // namespace
