/*
 * Forwards the printer layer's device, service, installer, spooler, module, socket and clock
 * requests to Win32 through small adapter classes, nearly all of them thin wrappers that hand back
 * the system's own result. Win32Platform gathers one process-long instance of each adapter into a
 * table of pointers. Current keeps a second, replaceable copy of that table, which Platform hands
 * to callers and SetPrinterPlatform overwrites. Two adapters depend on call order: the installer
 * finds its interface functions before it can use them, and Windows Sockets must be started before
 * a name is resolved.
 */
#include "PrinterPlatform.h"

#include <winsock.h>
#include <iphlpapi.h>
#include <winspool.h>

#include <memory>

namespace {

class CWin32DeviceIo : public IDeviceIo {
public:
    // Failure is INVALID_HANDLE_VALUE, not null, so callers must compare with that value.
    HANDLE Open(const std::wstring& path, DWORD access, DWORD share) override {
        return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    BOOL Control(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* returned) override {
        // The call is synchronous because no OVERLAPPED is passed; for the same reason Win32
        // requires a non-null returned pointer.
        return DeviceIoControl(device, code, in, inSize, out, outSize, returned, nullptr);
    }
    void Close(HANDLE device) override { CloseHandle(device); }
};

class CWin32ServiceManager : public IServiceManager {
public:
    // The two nulls select the local machine and its active service database.
    SC_HANDLE OpenManager(DWORD access) override { return OpenSCManagerW(nullptr, nullptr, access); }
    SC_HANDLE Open(SC_HANDLE manager, const wchar_t* name, DWORD access) override {
        return OpenServiceW(manager, name, access);
    }
    SC_HANDLE Create(SC_HANDLE manager, const wchar_t* name, const wchar_t* displayName, DWORD access, DWORD type,
                     DWORD startType, DWORD errorControl, const wchar_t* imagePath) override {
        // The trailing nulls mean no load-order group, no tag, no dependencies and the default
        // account. A null result is a failure, with the reason in GetLastError.
        return CreateServiceW(manager, name, displayName, access, type, startType, errorControl, imagePath, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
    }
    BOOL Control(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) override {
        return ControlService(service, control, status);
    }
    BOOL Start(SC_HANDLE service) override { return StartServiceW(service, 0, nullptr); }
    // Serves manager and service handles alike; each handle obtained from OpenManager, Open or
    // Create needs its own call.
    void Close(SC_HANDLE handle) override { CloseServiceHandle(handle); }
    BOOL Query(SC_HANDLE service, SERVICE_STATUS* status) override { return QueryServiceStatus(service, status); }
};

class CWin32DeviceInstaller : public IDeviceInstaller {
public:
    // Must succeed before EnumInterfaces or GetInterfaceDetail is used, since it fills the two
    // pointers they call through. It returns false when the library is not loaded in the process
    // or lacks either export.
    bool HasInterfaceFunctions() override {
        // GetModuleHandleW takes no reference on the library, so there is nothing to free, but the
        // pointers found below hold only while it stays loaded.
        HMODULE setupApi = GetModuleHandleW(L"SETUPAPI.DLL");
        if (!setupApi) return false;
        m_enumInterfaces =
            reinterpret_cast<EnumFn>(reinterpret_cast<void*>(GetProcAddress(setupApi, "SetupDiEnumDeviceInterfaces")));
        // The ANSI export is needed because the detail structure in the interface is the ANSI one;
        // the wide export would fill in a different layout.
        m_getDetail = reinterpret_cast<DetailFn>(
            reinterpret_cast<void*>(GetProcAddress(setupApi, "SetupDiGetDeviceInterfaceDetailA")));
        return m_enumInterfaces && m_getDetail;
    }
    HDEVINFO GetClassDevices(const GUID& interfaceClass, DWORD flags) override {
        // The flags decide how the GUID is read: as a device interface class with
        // DIGCF_DEVICEINTERFACE, as a device setup class without it. Failure is
        // INVALID_HANDLE_VALUE, and a valid set must be released with DestroyList.
        return SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, flags);
    }
    BOOL EnumInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                        SP_DEVICE_INTERFACE_DATA* data) override {
        if (!m_enumInterfaces) return FALSE;
        // The null device argument makes the index run over the interfaces of all devices in the
        // set. Callers count up from 0 until the call returns FALSE.
        return m_enumInterfaces(set, nullptr, &interfaceClass, index, data);
    }
    BOOL GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                            DWORD size, DWORD* required) override {
        if (!m_getDetail) return FALSE;
        return m_getDetail(set, data, detail, size, required, nullptr);
    }
    void DestroyList(HDEVINFO set) override { SetupDiDestroyDeviceInfoList(set); }
    BOOL EnumDevice(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) override {
        return SetupDiEnumDeviceInfo(set, index, device);
    }
    BOOL GetHardwareId(HDEVINFO set, SP_DEVINFO_DATA* device, wchar_t* buffer, DWORD bytes) override {
        // The property is a list of zero-terminated strings, so reading the buffer as one string
        // gives the first ID. The size is in bytes, not characters: a buffer of 260 wchar_t is
        // 520.
        return SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, nullptr,
                                                 reinterpret_cast<BYTE*>(buffer), bytes, nullptr);
    }
    BOOL RemoveDevice(HDEVINFO set, SP_DEVINFO_DATA* device) override { return SetupDiRemoveDevice(set, device); }

private:
    using EnumFn = BOOL(WINAPI*)(HDEVINFO, SP_DEVINFO_DATA*, const GUID*, DWORD, SP_DEVICE_INTERFACE_DATA*);
    using DetailFn = BOOL(WINAPI*)(HDEVINFO, SP_DEVICE_INTERFACE_DATA*, SP_DEVICE_INTERFACE_DETAIL_DATA_A*, DWORD,
                                   DWORD*, SP_DEVINFO_DATA*);
    // Both pointers stay null until HasInterfaceFunctions finds them; until then the methods that
    // use them return FALSE.
    EnumFn m_enumInterfaces = nullptr;
    DetailFn m_getDetail = nullptr;
};

class CWin32SpoolerPorts : public ISpoolerPorts {
public:
    BOOL ListPorts(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override {
        // Normally called twice: a buffer that is too small makes it fail and put the required
        // byte count in needed, and the second call passes a buffer of that size.
        return EnumPortsW(nullptr, level, buffer, size, needed, returned);
    }
};

class CWin32ModuleLoader : public IModuleLoader {
public:
    HMODULE Load(const wchar_t* name) override { return LoadLibraryW(name); }
    FARPROC Find(HMODULE module, const char* exportName) override { return GetProcAddress(module, exportName); }
    // Balances one Load. Once the last reference is gone, addresses obtained through Find must no
    // longer be called.
    void Free(HMODULE module) override { FreeLibrary(module); }
};

// Windows Sockets 1.1 is started once for the process.
void StartSockets() {
    // The initializer of a function-local static runs once even when several threads arrive
    // together. Its result is not passed on, because after a failed start the socket call that
    // follows fails and reports the problem.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(1, 1), &data) == 0;
    }();
    (void)started;
}

class CWin32Sockets : public ISocketApi {
public:
    IcmpSocket OpenRawIcmp() override {
        StartSockets();
        SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        return s == INVALID_SOCKET ? kNoSocket : static_cast<IcmpSocket>(s);
    }
    bool Resolve(const std::string& host, uint32_t& address) override {
        // Needs Windows Sockets already started, which this method does not do itself;
        // OpenRawIcmp, OpenUdp and ProbeTcp do.
        hostent* entry = gethostbyname(host.c_str());
        if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) return false;
        // Takes the first address only, already in network order. It is copied out because the
        // entry belongs to Windows Sockets and may be overwritten by the next lookup on this
        // thread.
        memcpy(&address, entry->h_addr_list[0], 4);
        return true;
    }
    int SendTo(IcmpSocket socket, const uint8_t* data, int size, uint32_t address) override {
        // The port stays 0, since ICMP has none.
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        return sendto(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(data), size, 0,
                      reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    int WaitReadable(IcmpSocket socket, DWORD timeoutMs) override {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<SOCKET>(socket), &readable);
        // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us.
        timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
        // Windows ignores the first argument of select, so 0 will do.
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        return ready == SOCKET_ERROR ? -1 : ready;
    }
    int Receive(IcmpSocket socket, char* buffer, int size) override {
        // On a raw ICMP socket the data begins with the IPv4 header, so the ICMP message starts
        // after it, at byte 20 when there are no IP options.
        return recv(static_cast<SOCKET>(socket), buffer, size, 0);
    }
    bool Close(IcmpSocket socket) override { return closesocket(static_cast<SOCKET>(socket)) == 0; }
    IcmpSocket OpenUdp(uint32_t localAddress, bool broadcast) override {
        StartSockets();
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET) return kNoSocket;
        BOOL on = TRUE;
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = localAddress;
        // The broadcast option is set only on request; without it the system refuses sends to a
        // broadcast address. Port 0 in the bind lets the system choose a free local port. If
        // either step fails, the socket is closed here, so the caller has nothing to release.
        if ((broadcast && setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)) != 0) ||
            bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
            closesocket(s);
            return kNoSocket;
        }
        return static_cast<IcmpSocket>(s);
    }
    int SendToPort(IcmpSocket socket, const uint8_t* data, int size, uint32_t address, uint16_t port) override {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(port);
        return sendto(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(data), size, 0,
                      reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    int ReceiveFrom(IcmpSocket socket, uint8_t* buffer, int size, uint32_t& from) override {
        sockaddr_in source = {};
        int length = sizeof(source);
        int got = recvfrom(static_cast<SOCKET>(socket), reinterpret_cast<char*>(buffer), size, 0,
                           reinterpret_cast<sockaddr*>(&source), &length);
        // Written on failure too, so the address means something only when the returned count is
        // not negative.
        from = source.sin_addr.s_addr;
        return got;
    }
    TcpProbe ProbeTcp(uint32_t address, uint16_t port, DWORD timeoutMs) override {
        StartSockets();
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return TCP_FAILURE;
        // Non-blocking, so a host that drops the request costs the time
        // given here and not the system's retries.
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(port);
        // The default for every path that proves neither an open nor a refused port, including a
        // timeout and an unreachable host.
        TcpProbe result = TCP_NO_ANSWER;
        if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) {
            result = TCP_OPEN;
        } else {
            int error = WSAGetLastError();
            if (error == WSAECONNREFUSED) {
                // A refusal can be known at once, without waiting.
                result = TCP_REFUSED;
            } else if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) {
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                // Windows reports a failed connection attempt in the exception set, not the
                // writable one. Without this entry a refusal would use up the whole timeout and
                // count as no answer.
                FD_SET(s, &failed);
                timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
                if (select(0, nullptr, &writable, &failed, &wait) > 0) {
                    int soError = 0;
                    int length = sizeof(soError);
                    // Fetches the outcome of the finished attempt: 0 if connected, otherwise the
                    // error that tells a refusal from other failures.
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
                    if (FD_ISSET(s, &writable) && soError == 0)
                        result = TCP_OPEN;
                    else if (soError == WSAECONNREFUSED)
                        result = TCP_REFUSED;
                }
            }
        }
        closesocket(s);
        return result;
    }
    bool LocalSubnets(std::vector<std::pair<uint32_t, uint32_t>>& subnets) override {
        subnets.clear();
        ULONG size = 0;
        // The first call passes no buffer and is expected to overflow, which yields the size
        // needed. Any other result, such as no adapters present, ends in false with an empty list.
        if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return false;
        std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
        auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get());
        if (GetAdaptersInfo(adapters, &size) != NO_ERROR) return false;
        // Adapters and their addresses are linked lists whose nodes lie inside the buffer, so it
        // must live until the loop ends.
        for (IP_ADAPTER_INFO* a = adapters; a; a = a->Next) {
            for (IP_ADDR_STRING* ip = &a->IpAddressList; ip; ip = ip->Next) {
                uint32_t address = inet_addr(ip->IpAddress.String), mask = inet_addr(ip->IpMask.String);
                if (address == 0 || address == INADDR_NONE || (address & 0xFF) == 127) continue;
                subnets.emplace_back(address, mask);
            }
        }
        return true;
    }
};

class CWin32Clock : public IClock {
public:
    // The leading :: is required; a plain Sleep would call this method again without end.
    void Sleep(DWORD ms) override { ::Sleep(ms); }
    // Wraps to 0 after about 49.7 days, so measure elapsed time by unsigned subtraction of two
    // readings rather than by comparing them.
    DWORD TickCount() override { return GetTickCount(); }
};

PrinterPlatform& Current() {
    // Copied from the Win32 table on first use, so replacing this copy leaves the table behind
    // Win32Platform unchanged.
    static PrinterPlatform current = Win32Platform();
    return current;
}

}  // namespace

const PrinterPlatform& Win32Platform() {
    static CWin32DeviceIo deviceIo;
    static CWin32ServiceManager services;
    static CWin32DeviceInstaller installer;
    static CWin32SpoolerPorts spoolerPorts;
    static CWin32ModuleLoader modules;
    static CWin32Sockets sockets;
    static CWin32Clock clock;
    static CWin32Spooler spooler;
    // Filled by position, so the order must match the fields of PrinterPlatform. The pointers own
    // nothing; they stay valid because the objects above are static.
    static const PrinterPlatform platform = {&deviceIo, &services, &installer, &spoolerPorts,
                                             &modules,  &sockets,  &clock,     &spooler};
    return platform;
}

// Returns a reference to the shared copy, so a reference kept by a caller shows a later
// replacement too.
const PrinterPlatform& Platform() { return Current(); }

PrinterPlatform SetPrinterPlatform(const PrinterPlatform& platform) {
    // Taken by value before the overwrite, so a test can pass it back to restore the earlier
    // state. Only pointers are copied: the caller's objects must outlive their use here. No lock
    // is taken, so swap while no other thread uses the platform.
    PrinterPlatform previous = Current();
    Current() = platform;
    return previous;
}
