/*
 * Turns raw printer port data into plain values without opening a device or the registry: device
 * ID replies, USB vendor and product numbers, spooler port lists, IPv4 text and share names. For a
 * network port, ClassifyNetworkPort picks a kind from the spooler's list, and that kind then
 * selects the registry location in NetworkPortAddressLocation and the port number in
 * PrintPortOfKind. The case-blind comparisons rest on UpperText. Nothing is kept between calls, so
 * each function depends on its arguments alone.
 */
#include "PortIdentLogic.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

DeviceIdText TakeDeviceId(const unsigned char* reply, size_t returned) {
    DeviceIdText result;
    if (returned == 0) return result;
    result.bRead = true;
    // The subtraction wraps below 2 bytes, and the limit then applies.
    size_t taken = returned - 2;
    // A reply of 300 bytes gives 298 and is cut to 255. A reply of 1 byte also ends at 255, so the
    // buffer must be readable for 257 bytes whatever the returned count says.
    if (returned < 2 || taken > kDeviceIdMaxTaken) taken = kDeviceIdMaxTaken;
    result.nLength = static_cast<unsigned>(taken);
    if (taken == 0) return result;  // nothing taken, nothing to terminate
    // The last byte taken becomes the terminator; the text ends at the first NUL.
    const char* text = reinterpret_cast<const char*>(reply + 2);
    // With returned = 12, taken is 10 and at most 9 characters are kept, because the tenth byte is
    // given up to the terminator.
    size_t chars = 0;
    while (chars < taken - 1 && text[chars]) ++chars;
    result.strId.assign(text, chars);
    return result;
}

// Maps one wchar_t at a time, so the length never changes.
std::wstring UpperText(const std::wstring& text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    return upper;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    // Upper-casing keeps the length, so texts of different size are rejected before either is
    // copied.
    return a.size() == b.size() && UpperText(a) == UpperText(b);
}

bool FindNoCase(std::wstring& haystack, std::wstring& needle, size_t limit) {
    haystack = UpperText(haystack);
    needle = UpperText(needle);
    size_t compared = 0;
    for (size_t start = 0; start < haystack.size(); ++start) {
        for (size_t i = 0;; ++i) {
            // Tested before the limit, so a match that uses the very last allowed comparison still
            // counts. An empty needle is found at once in a haystack that is not empty.
            if (i == needle.size()) return true;
            // Later starts leave even fewer characters, so the whole search can end here.
            if (start + i >= haystack.size()) return false;
            if (compared >= limit) return false;
            ++compared;
            if (haystack[start + i] != needle[i]) break;
        }
    }
    return false;
}

std::wstring VidPidText(unsigned vendorId, unsigned productId) {
    wchar_t text[32];
    // The masks keep each number to four digits, so the text is 17 characters long, as in
    // VID_04E8&PID_3600.
    std::swprintf(text, 32, L"VID_%04X&PID_%04X", vendorId & 0xFFFF, productId & 0xFFFF);
    return text;
}

bool IsSupportedVendor(unsigned vendorId) {
    static const wchar_t* const kVendors[] = {L"04E8", L"0419"};
    wchar_t text[16];
    std::swprintf(text, 16, L"VID_%04X", vendorId & 0xFFFF);
    std::wstring upper = UpperText(text);
    // The prefix cannot take part in a match, so a hit means that all four digits are equal.
    for (const wchar_t* vendor : kVendors)
        if (upper.find(vendor) != std::wstring::npos) return true;
    return false;
}

uint16_t ReadLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const unsigned char* p) {
    // Each byte is widened to 32 unsigned bits before its shift, since a top byte of 0x80 or more
    // would not fit a signed int. The bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

namespace {
const wchar_t kVarneloMonitor[] = L"Varnelo Network Printer Port";
const wchar_t kVarneloMonitorKorean[] = L"퀸다 네트워크 프린터 포트";
const wchar_t kMonitorsKey[] = L"System\\CurrentControlSet\\Control\\Print\\Monitors\\";
}  // namespace

int ClassifyNetworkPort(const std::vector<SpoolerPort>& ports, const std::wstring& portName) {
    for (const SpoolerPort& port : ports) {
        bool sameName = EqualNoCase(port.strName, portName);
        // Type 0 decides before the monitor name is looked at.
        if (sameName && port.dwType == 0) return NETPORT_LPR;
        if (sameName &&
            (EqualNoCase(port.strMonitor, kVarneloMonitor) || EqualNoCase(port.strMonitor, kVarneloMonitorKorean)))
            return NETPORT_VARNELO;
        // Here case matters, and the listed name need only occur somewhere within portName.
        if (portName.find(port.strName) != std::wstring::npos && port.strMonitor == L"TCPMON.DLL")
            return NETPORT_TCPMON;
    }
    return NETPORT_NONE;
}

bool SpoolerNamesMonitor(const std::vector<SpoolerPort>& ports, const std::wstring& portName) {
    for (const SpoolerPort& port : ports)
        if (EqualNoCase(port.strName, portName) && !port.strMonitor.empty()) return true;
    return false;
}

bool NetworkPortAddressLocation(int kind, const std::wstring& portName, std::wstring& key, std::wstring& value) {
    switch (kind) {
    case NETPORT_TCPMON:
        key = std::wstring(kMonitorsKey) + L"Standard TCP/IP Port\\Ports\\" + portName;
        value = L"IPAddress";
        return true;
    case NETPORT_VARNELO:
        // The key carries the English monitor name even when the port was recognised by the Korean
        // one.
        key = std::wstring(kMonitorsKey) + kVarneloMonitor + L"\\" + portName;
        value = L"IP";
        return true;
    case NETPORT_LPR:
        key = std::wstring(kMonitorsKey) + L"LPR Port\\Ports\\" + portName;
        value = L"Server Name";
        return true;
    default: return false;
    }
}

uint16_t PrintPortOfKind(int kind, unsigned long tcpMonProtocol, unsigned long tcpMonPortNumber) {
    switch (kind) {
    case NETPORT_TCPMON:
        if (tcpMonProtocol == kTcpMonProtocolLpr) return kLprPrintPort;
        // Zero or a number above 65535 falls back to 9100. The range test comes before the cast,
        // which would turn 70000 into 4464.
        return tcpMonPortNumber > 0 && tcpMonPortNumber <= 0xFFFF ? static_cast<uint16_t>(tcpMonPortNumber)
                                                                   : kRawPrintPort;
    case NETPORT_VARNELO: return kRawPrintPort;
    case NETPORT_LPR: return kLprPrintPort;
    default: return 0;
    }
}

bool ParseDottedAddress(const std::string& text, uint32_t& address) {
    uint8_t parts[4];
    size_t i = 0;
    for (int n = 0; n < 4; ++n) {
        if (n) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        unsigned value = 0;
        size_t digits = 0;
        // Three digits at most keep the value below 1000. A fourth digit is left unread and then
        // fails the dot test or the end test.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        parts[n] = static_cast<uint8_t>(value);
    }
    if (i != text.size()) return false;
    // Network order: the first part is the lowest byte in memory.
    address = static_cast<uint32_t>(parts[0]) | (static_cast<uint32_t>(parts[1]) << 8) |
              (static_cast<uint32_t>(parts[2]) << 16) | (static_cast<uint32_t>(parts[3]) << 24);
    return true;
}

void SplitShareName(const std::wstring& name, std::wstring& server, std::wstring& share) {
    // A name without a backslash is taken as a share with an empty server part.
    size_t last = name.rfind(L'\\');
    if (last == std::wstring::npos) {
        server.clear();
        share = name;
        return;
    }
    server = name.substr(0, last);
    share = name.substr(last + 1);
}
