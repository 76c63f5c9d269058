// Pure rules of port identification: the ID read result, the bounded search,
// VID/PID texts, network port kinds and the ICMP echo packet.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "printers/IcmpPacket.h"
#include "printers/PortIdentLogic.h"

namespace {

// A reply buffer as the program sends it: zero-filled, the device's bytes first.
std::vector<unsigned char> Reply(const std::string& bytes) {
    std::vector<unsigned char> buffer(kDeviceIdBufferSize, 0);
    // The bytes must fit in kDeviceIdBufferSize, as nothing here limits the copy. The zeros after
    // them stand for the part of the buffer that the device did not write.
    memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

struct IdCase {
    const char* name;
    std::string bytes;  // what the device wrote
    // The byte count reported for the read, kept apart from bytes because the two can differ:
    // NoBytes has a full ID in the buffer but reports 0.
    size_t returned;
    bool read;
    unsigned length;
    std::string id;
};

class DeviceIdRead : public testing::TestWithParam<IdCase> {};

// The length is the returned count less the two prefix bytes, at most 255, and the text holds one
// character less. The well-formed ID has 32 characters, so 34 bytes returned give length 32 and 31
// characters of text. The length is not the size of the text: one ID byte gives length 1 and an
// empty text.
TEST_P(DeviceIdRead, TakesTheIdFromOffsetTwoWithinTheLimit) {
    const IdCase& c = GetParam();
    std::vector<unsigned char> buffer = Reply(c.bytes);
    DeviceIdText id = TakeDeviceId(buffer.data(), c.returned);
    EXPECT_EQ(id.bRead, c.read);
    EXPECT_EQ(id.nLength, c.length);
    EXPECT_EQ(id.strId, c.id);
}

// Puts the total length, prefix included, in front with the high byte first. For the 298
// characters of kLong the total is 300, or 0x012C, so the bytes are 01 and 2C.
std::string Prefixed(const std::string& id) {
    size_t total = id.size() + 2;
    return std::string(1, static_cast<char>(total >> 8)) + static_cast<char>(total & 0xFF) + id;
}

const std::string kWellFormed = "MFG:Varnelo;CMD:GDI;MDL:KT-2040;";
const std::string kLong = std::string(298, 'x');

// EmbeddedNul passes an explicit size of 12, since the string would otherwise end at its inner
// null. The length still counts all 12 bytes, while the text stops at "MFG:A".
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceIdRead,
    testing::Values(IdCase{"NoBytes", Prefixed(kWellFormed), 0, false, 0, ""},
                    // One byte: the length wraps and is limited to 255; the buffer beyond
                    // the reply is zero, so the text is empty.
                    IdCase{"OneByte", "\x01", 1, true, 255, ""},
                    IdCase{"LengthFieldOnly", Prefixed(""), 2, true, 0, ""},
                    IdCase{"OneIdByte", Prefixed("A"), 3, true, 1, ""},
                    // A well-formed ID loses its final ';'.
                    IdCase{"WellFormed", Prefixed(kWellFormed), kWellFormed.size() + 2, true,
                           static_cast<unsigned>(kWellFormed.size()), kWellFormed.substr(0, kWellFormed.size() - 1)},
                    // 300 bytes: 255 taken from offset 2, 254 characters.
                    IdCase{"ThreeHundredBytes", Prefixed(kLong), 300, true, 255, std::string(254, 'x')},
                    IdCase{"EmbeddedNul", Prefixed(std::string("MFG:A\0MDL:B;", 12)), 14, true, 12, "MFG:A"}),
    [](const testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

// ---- FindNoCase -----------------------------------------------------------------

struct FindCase {
    const char* name;
    std::wstring haystack;
    std::wstring needle;
    // The number of single character comparisons allowed for the whole search, not the number of
    // start positions.
    size_t limit;
    bool found;
};

class FindNoCaseTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindNoCaseTest, CountsEveryComparisonAgainstTheLimit) {
    FindCase c = GetParam();
    // FindNoCase changes both arguments in place, so it works on copies and the case keeps the
    // originals for the checks below.
    std::wstring haystack = c.haystack, needle = c.needle;
    EXPECT_EQ(FindNoCase(haystack, needle, c.limit), c.found);
    // Both texts come back upper-cased.
    EXPECT_EQ(haystack, UpperText(c.haystack));
    // This holds for failed searches too, including those that stop at the limit.
    EXPECT_EQ(needle, UpperText(c.needle));
}

// "AAB" in "AAAB" needs exactly 6 comparisons. At the first position two characters match and the
// third fails, which makes 3; the second position matches in another 3. A limit of 6 therefore
// finds it and a limit of 5 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindNoCaseTest,
    testing::Values(FindCase{"IgnoresCase", L"##?#usb#vid_04e8&pid_3260#1", L"VID_04E8&PID_3260", 260, true},
                    FindCase{"Absent", L"USB#VID_04E8&PID_3261", L"VID_04E8&PID_3260", 260, false},
                    // 259 mismatches and one match: 260 comparisons, within the limit.
                    FindCase{"LastComparisonWithinLimit", std::wstring(259, L'A') + L"B", L"B", 260, true},
                    // One character more needs a 261st comparison.
                    FindCase{"BeyondLimit", std::wstring(260, L'A') + L"B", L"B", 260, false},
                    // Partial matches count too: "AAB" in "AAAB" takes 3 + 2 + ... comparisons.
                    FindCase{"RestartsAfterMismatch", L"AAAB", L"AAB", 6, true},
                    FindCase{"RestartsBeyondLimit", L"AAAB", L"AAB", 5, false},
                    FindCase{"HaystackEndsFirst", L"VID_04E", L"VID_04E8", 260, false}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(FindNoCaseLimit, DefaultLimitIs260) {
    std::wstring found = std::wstring(259, L'a') + L"b", needle = L"B";
    // No limit is passed, so the default applies: 259 mismatches and one match use up exactly 260
    // comparisons.
    EXPECT_TRUE(FindNoCase(found, needle));
    std::wstring missed = std::wstring(260, L'a') + L"b";
    needle = L"B";
    EXPECT_FALSE(FindNoCase(missed, needle));
}

// ---- VID/PID texts ------------------------------------------------------------------

TEST(VidPid, FourUpperCaseHexDigitsEach) {
    // Short numbers are padded with zeros, 0xAF to 00AF and 0x1 to 0001. The padding matters
    // because the result is compared as text with device names that contain the same form.
    EXPECT_EQ(VidPidText(0x04e8, 0x3260), L"VID_04E8&PID_3260");
    EXPECT_EQ(VidPidText(0x0419, 0x00af), L"VID_0419&PID_00AF");
    EXPECT_EQ(VidPidText(0xABCD, 0x1), L"VID_ABCD&PID_0001");
}

// 0x4E80 has the digits of a supported vendor shifted by one place, so a loose comparison of
// digits would let it pass.
TEST(VidPid, SupportedVendorsOnly) {
    struct Case {
        unsigned vendor;
        bool supported;
    } cases[] = {{0x04E8, true}, {0x0419, true}, {0x046D, false}, {0x4E80, false}, {0x0000, false}};
    for (const Case& c : cases) EXPECT_EQ(IsSupportedVendor(c.vendor), c.supported) << std::hex << c.vendor;
}

// ---- Network port kinds ---------------------------------------------------------------

struct PortKindCase {
    const char* name;
    // The order matters, as the first port that fits decides the kind.
    std::vector<SpoolerPort> ports;
    std::wstring portName;
    int kind;
};

class NetworkPortKindTest : public testing::TestWithParam<PortKindCase> {};

TEST_P(NetworkPortKindTest, FirstMatchingPortDecides) {
    EXPECT_EQ(ClassifyNetworkPort(GetParam().ports, GetParam().portName), GetParam().kind);
}

// A port that fits no kind. Placed before the LPR port in the first case, it shows that the search
// goes on past it.
const SpoolerPort kLpt{L"LPT1:", L"Local Port", 1};

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkPortKindTest,
    testing::Values(
        PortKindCase{"LprByTypeZero", {kLpt, {L"lpr_host", L"LPR Port", 0}}, L"LPR_HOST", NETPORT_LPR},
        PortKindCase{"VarneloMonitor", {{L"VNP_1", L"varnelo network printer port", 1}}, L"vnp_1", NETPORT_VARNELO},
        PortKindCase{"VarneloKoreanMonitor", {{L"VNP_2", L"퀸다 네트워크 프린터 포트", 1}}, L"VNP_2", NETPORT_VARNELO},
        PortKindCase{"TcpMonNameInGivenName", {{L"IP_10.0.0.5", L"TCPMON.DLL", 1}}, L"IP_10.0.0.5_2", NETPORT_TCPMON},
        PortKindCase{"TcpMonNeedsExactMonitorName", {{L"IP_10.0.0.5", L"tcpmon.dll", 1}}, L"IP_10.0.0.5", NETPORT_NONE},
        PortKindCase{"TcpMonNameCaseMatters", {{L"ip_10.0.0.5", L"TCPMON.DLL", 1}}, L"IP_10.0.0.5", NETPORT_NONE},
        // The LPR test comes before the monitor test for the same port.
        PortKindCase{"TypeZeroBeforeMonitor", {{L"VNP_3", L"Varnelo Network Printer Port", 0}}, L"VNP_3", NETPORT_LPR},
        // The first port that matches any test wins.
        PortKindCase{
            "FirstPortWins", {{L"IP_1", L"TCPMON.DLL", 1}, {L"IP_1", L"LPR Port", 0}}, L"IP_1", NETPORT_TCPMON},
        PortKindCase{"LocalPort", {kLpt}, L"LPT1:", NETPORT_NONE}, PortKindCase{"NoPorts", {}, L"IP_1", NETPORT_NONE}),
    [](const testing::TestParamInfo<PortKindCase>& info) { return std::string(info.param.name); });

TEST(NetworkPortAddressLocation, KeyAndValuePerKind) {
    std::wstring key, value;
    // ASSERT stops the test here, because key and value mean nothing after a failed call.
    ASSERT_TRUE(NetworkPortAddressLocation(NETPORT_TCPMON, L"IP_1", key, value));
    EXPECT_EQ(key, L"System\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_1");
    EXPECT_EQ(value, L"IPAddress");
    ASSERT_TRUE(NetworkPortAddressLocation(NETPORT_VARNELO, L"VNP_1", key, value));
    // The Varnelo monitor keeps its ports directly under its own key, while the other two kinds
    // have a Ports key in between.
    EXPECT_EQ(key, L"System\\CurrentControlSet\\Control\\Print\\Monitors\\Varnelo Network Printer Port\\VNP_1");
    EXPECT_EQ(value, L"IP");
    ASSERT_TRUE(NetworkPortAddressLocation(NETPORT_LPR, L"host", key, value));
    EXPECT_EQ(key, L"System\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\host");
    EXPECT_EQ(value, L"Server Name");
    EXPECT_FALSE(NetworkPortAddressLocation(NETPORT_NONE, L"LPT1:", key, value));
}

TEST(ShareName, ServerBeforeTheLastBackslash) {
    std::wstring server, share;
    SplitShareName(L"\\\\PC1\\LASER", server, share);
    EXPECT_EQ(server, L"\\\\PC1");
    EXPECT_EQ(share, L"LASER");
    // With more than one level, everything before the last backslash counts as the server, so DEPT
    // stays with it.
    SplitShareName(L"\\\\PC1\\DEPT\\INK", server, share);
    EXPECT_EQ(server, L"\\\\PC1\\DEPT");
    EXPECT_EQ(share, L"INK");
}

// ---- ICMP echo ----------------------------------------------------------------------------

uint16_t Stored(const uint8_t* p) {
    uint16_t value;
    // memcpy reads the value in the machine's own byte order and works at any offset, aligned or
    // not.
    memcpy(&value, p, 2);
    return value;
}

TEST(InternetChecksum, KnownVectors) {
    // The example of RFC 1071: 00 01 f2 03 f4 f5 f6 f7 sums to ddf2, so the
    // checksum bytes on the wire are 22 0d.
    const uint8_t even[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t sum = InternetChecksum(even, sizeof(even));
    uint8_t bytes[2];
    // The bytes are compared as they lie in memory, because that is the order in which they go
    // into the packet.
    memcpy(bytes, &sum, 2);
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[1], 0x0d);
    // Odd length: 01 02 03 is summed as 0102 + 0300 (network order): fbfd.
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    sum = InternetChecksum(odd, sizeof(odd));
    memcpy(bytes, &sum, 2);
    EXPECT_EQ(bytes[0], 0xfb);
    EXPECT_EQ(bytes[1], 0xfd);
    // Carries fold twice: ffff + ffff + 0001.
    const uint8_t carries[] = {0xff, 0xff, 0xff, 0xff, 0x01, 0x00};
    // Read as little-endian words the sum is 0x1FFFF. The first fold gives 0xFFFF + 1 = 0x10000,
    // which has a carry again, and the second gives 1, whose complement is 0xFFFE. Stopping after
    // one fold would lose that last carry.
    EXPECT_EQ(InternetChecksum(carries, sizeof(carries)), 0xfffe);
}

TEST(InternetChecksum, PacketWithItsChecksumSumsToZero) {
    EchoPacket packet = BuildEchoPacket(0x1234, 0xBEEF, 0xDEADBEEF);
    // Summing a packet that holds its own checksum gives 0 after complementing.
    EXPECT_EQ(InternetChecksum(packet.data(), packet.size()), 0);
}

// The layout is 8 header bytes, one zero byte, the 4-byte tick and 32 pattern bytes, which makes
// 45. The tick starts at the odd offset 9, so it has to be copied out rather than read through a
// pointer.
TEST(EchoPacket, LayoutOf45Bytes) {
    EchoPacket packet = BuildEchoPacket(7, 9, 0x01020304);
    ASSERT_EQ(packet.size(), 45u);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ(Stored(&packet[4]), 7);
    EXPECT_EQ(Stored(&packet[6]), 9);
    EXPECT_EQ(packet[8], 0);
    uint32_t tick;
    memcpy(&tick, &packet[9], 4);
    EXPECT_EQ(tick, 0x01020304u);
    // The pattern runs from 0x20 at offset 13 to 0x3F at offset 44, the last byte of the packet.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(packet[13 + i], 0x20 + i) << i;
    EchoPacket zeroed = packet;
    // The checksum is computed with its own field set to 0, so the copy must be cleared before the
    // sum is repeated.
    zeroed[2] = zeroed[3] = 0;
    EXPECT_EQ(Stored(&packet[2]), InternetChecksum(zeroed.data(), zeroed.size()));
}

// The first Take gives 1 for both values, not 0, and each further call raises both together. The
// count belongs to the object, so a new one starts at 1 again.
TEST(EchoCounters, StartAtOneAndGrowPerPacket) {
    CEchoCounters counters;
    uint16_t id, seq;
    counters.Take(id, seq);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(seq, 1);
    counters.Take(id, seq);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(seq, 2);
}

}  // namespace
