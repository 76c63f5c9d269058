// The texts port identification compares: a port name (as a printer record
// holds it) against the spooler's ports (name and monitor, one per line as
// "NAME|MONITOR|TYPE"), a print share's name, and the bounded case-blind
// search. Parts are separated by "\n--\n".
#include "FuzzSupport.h"
#include "printers/PortIdentLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::wstring portName = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::vector<SpoolerPort> ports;
    std::string_view list = fuzz::NextPart(rest);
    while (!list.empty() && ports.size() < 64) {
        std::string_view line = fuzz::NextPart(list, "\n");
        SpoolerPort port;
        port.strName = fuzz::WideFromAnsi(fuzz::NextPart(line, "|"));
        port.strMonitor = fuzz::WideFromAnsi(fuzz::NextPart(line, "|"));
        port.dwType = line.empty() ? 0 : static_cast<unsigned char>(line[0]) % 3;
        ports.push_back(port);
    }
    std::wstring haystack = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::wstring needle = fuzz::WideFromAnsi(rest);

    int kind = ClassifyNetworkPort(ports, portName);
    FUZZ_CHECK(kind >= NETPORT_NONE && kind <= NETPORT_LPR);
    if (kind == NETPORT_LPR || kind == NETPORT_VARNELO) {
        bool named = false;
        for (const SpoolerPort& port : ports) named = named || EqualNoCase(port.strName, portName);
        FUZZ_CHECK(named);
    }
    std::wstring key, value;
    FUZZ_CHECK(NetworkPortAddressLocation(kind, portName, key, value) == (kind != NETPORT_NONE));
    if (kind != NETPORT_NONE) {
        FUZZ_CHECK(key.size() >= portName.size() && key.compare(key.size() - portName.size(), portName.size(), portName) == 0);
        FUZZ_CHECK(!value.empty());
    }

    std::wstring server, share;
    SplitShareName(portName, server, share);
    FUZZ_CHECK(!fuzz::Contains(share, L'\\'));
    FUZZ_CHECK((server.empty() && !fuzz::Contains(portName, L'\\') ? share : server + L"\\" + share) == portName);

    // The search stays within its limit and finds only what is there.
    std::wstring h = haystack, n = needle;
    bool found = FindNoCase(h, n);
    FUZZ_CHECK(h == UpperText(haystack) && n == UpperText(needle));
    if (found) FUZZ_CHECK(h.find(n) != std::wstring::npos);
    if (h.size() + n.size() < 16 && h.find(n) != std::wstring::npos && !h.empty()) FUZZ_CHECK(found);
    FUZZ_CHECK(EqualNoCase(haystack, needle) == EqualNoCase(needle, haystack));
    FUZZ_CHECK(EqualNoCase(haystack, haystack));

    unsigned vendor = size >= 2 ? ReadLe16(data) : 0, product = size >= 4 ? ReadLe16(data + 2) : 0;
    std::wstring vidPid = VidPidText(vendor, product);
    FUZZ_CHECK(vidPid.size() == 17 && vidPid.compare(0, 4, L"VID_") == 0 && vidPid.compare(8, 5, L"&PID_") == 0);
    FUZZ_CHECK(IsSupportedVendor(vendor) == (vendor == 0x04E8 || vendor == 0x0419));
    return 0;
}
