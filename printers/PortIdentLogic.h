// Rules of port identification that need no Windows header: the IEEE 1284 ID
// read result, the bounded case-blind search, VID/PID texts, the byte layout
// of the USB hub requests, and the network port kinds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- IEEE 1284 device ID read result ----------------------------------------

// Every ID read uses an output buffer of this size.
constexpr size_t kDeviceIdBufferSize = 4096;
// At most this many bytes are taken from offset 2 of a reply.
constexpr unsigned kDeviceIdMaxTaken = 255;

struct DeviceIdText {
    bool bRead = false;    // false when the device returned no bytes
    std::string strId;     // at most kDeviceIdMaxTaken - 1 characters
    unsigned nLength = 0;  // the reported length L
};

// The ID in a reply of `returned` bytes held in `reply` (kDeviceIdBufferSize
// bytes, zero-filled beyond what the device wrote). L = returned - 2, limited
// to 255, also when fewer than 2 bytes came back; L bytes are taken from
// offset 2 and the last of them becomes the terminating NUL.
DeviceIdText TakeDeviceId(const unsigned char* reply, size_t returned);

// ---- Bounded case-blind search ------------------------------------------------

constexpr size_t kFindNoCaseLimit = 260;

// Upper-cases both texts in place and looks for the needle in the haystack.
// Every character comparison counts against the limit; the search fails when
// the limit is reached or the haystack ends.
bool FindNoCase(std::wstring& haystack, std::wstring& needle, size_t limit = kFindNoCaseLimit);

// Upper case of ASCII letters and whatever the C library maps (Hangul has none).
std::wstring UpperText(const std::wstring& text);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

// ---- USB hub walk --------------------------------------------------------------

// "VID_%04X&PID_%04X".
std::wstring VidPidText(unsigned vendorId, unsigned productId);
// The supported vendors: "04E8" and "0419", found in the upper-case "VID_%04X".
bool IsSupportedVendor(unsigned vendorId);

// Byte layout of the standard USB hub requests as the walk sends them. The
// offsets are those of the system's packed structures on both widths.
namespace usbwire {
constexpr unsigned kRootHubNameProbeSize = 6;  // ActualLength + one character
constexpr unsigned kRootHubNameOffset = 4;
constexpr unsigned kNodeInfoSize = 76;
constexpr unsigned kNodeInfoPortCountOffset = 6;  // bNumberOfPorts of the hub descriptor
constexpr unsigned kConnectionInfoSize = 147;
constexpr unsigned kConnectionIndexOffset = 0;
constexpr unsigned kVendorIdOffset = 12;
constexpr unsigned kProductIdOffset = 14;
constexpr unsigned kDeviceIsHubOffset = 24;
constexpr unsigned kConnectionStatusOffset = 31;
constexpr unsigned kConnectionNameProbeSize = 10;
constexpr unsigned kConnectionNameLengthOffset = 4;
constexpr unsigned kConnectionNameOffset = 8;
// Connection status values.
constexpr uint32_t kNoDeviceConnected = 0;
constexpr uint32_t kDeviceConnected = 1;
}  // namespace usbwire

uint16_t ReadLe16(const unsigned char* p);
uint32_t ReadLe32(const unsigned char* p);
void WriteLe32(unsigned char* p, uint32_t value);

// ---- Network ports ---------------------------------------------------------------

// One port as the spooler lists it at level 2.
struct SpoolerPort {
    std::wstring strName;
    std::wstring strMonitor;
    unsigned long dwType = 0;
};

enum NetworkPortKind {
    NETPORT_NONE = 0,
    NETPORT_TCPMON = 1,   // Standard TCP/IP Port
    NETPORT_VARNELO = 2,  // the maker's network port monitor
    NETPORT_LPR = 3,      // LPR Port
};

// The kind of the first port that matches, tested in the order LPR, the maker's
// monitor, TCPMON.
int ClassifyNetworkPort(const std::vector<SpoolerPort>& ports, const std::wstring& portName);

// True when the spooler lists a port of that name (ignoring case) with a
// monitor's name.
bool SpoolerNamesMonitor(const std::vector<SpoolerPort>& ports, const std::wstring& portName);

// Registry key (under HKEY_LOCAL_MACHINE) and value that hold the address of
// a port of the given kind; false for kind 0.
bool NetworkPortAddressLocation(int kind, const std::wstring& portName, std::wstring& key, std::wstring& value);

// The TCP port a network port prints to: the Standard TCP/IP port's own
// number (its protocol 2 is LPR: 515), 9100 for the maker's monitor, 515 for
// LPR; 0 for a port of no known monitor (nothing to connect to).
constexpr uint16_t kRawPrintPort = 9100;
constexpr uint16_t kLprPrintPort = 515;
constexpr unsigned long kTcpMonProtocolLpr = 2;
uint16_t PrintPortOfKind(int kind, unsigned long tcpMonProtocol, unsigned long tcpMonPortNumber);

// "a.b.c.d" with four decimal parts of at most 255 as an IPv4 address in
// network order; false for anything else (a host name).
bool ParseDottedAddress(const std::string& text, uint32_t& address);

// ---- Print shares ------------------------------------------------------------------

// "\\SERVER\NAME": the server part is everything before the last backslash,
// the share part everything after it.
void SplitShareName(const std::wstring& name, std::wstring& server, std::wstring& share);
