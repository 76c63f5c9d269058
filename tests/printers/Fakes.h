// In-memory fakes of the printer layer's platform doors, and helpers that put
// them in place for one test.
#pragma once
#include "tests/common/TestProcess.h"
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "printers/PrinterPlatform.h"

// Collects the labels handed to the error trace while it lives.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    const std::vector<std::wstring>& Labels() const { return m_labels; }
    int Count(const std::wstring& label) const;

private:
    static void Observe(const wchar_t* label);
    static TraceRecorder* s_active;
    std::vector<std::wstring> m_labels;
    TraceRecorder* m_previous;
};

// Replaces doors of the printer platform for its lifetime.
class ScopedPlatform {
public:
    ScopedPlatform();
    ~ScopedPlatform();
    ScopedPlatform& Use(IDeviceIo* door);
    ScopedPlatform& Use(IServiceManager* door);
    ScopedPlatform& Use(IDeviceInstaller* door);
    ScopedPlatform& Use(ISpoolerPorts* door);
    ScopedPlatform& Use(IModuleLoader* door);
    ScopedPlatform& Use(ISocketApi* door);
    ScopedPlatform& Use(IClock* door);
    ScopedPlatform& Use(ISpooler* door);

private:
    void Apply();
    PrinterPlatform m_saved;
    PrinterPlatform m_current;
};

class FakeClock : public IClock {
public:
    void Sleep(DWORD ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    DWORD TickCount() override { return now; }
    DWORD now = 5000;
    std::vector<DWORD> sleeps;
};

// Devices by path. A device answers I/O controls through its handler, which
// sees a copy of the input and writes the output (already zero-filled).
using IoHandler =
    std::function<BOOL(DWORD code, const std::vector<BYTE>& in, BYTE* out, DWORD outSize, DWORD& returned)>;

class FakeDeviceIo : public IDeviceIo {
public:
    struct OpenCall {
        std::wstring path;
        DWORD access;
        DWORD share;
    };
    struct ControlCall {
        std::wstring path;
        DWORD code;
        DWORD inSize;
        DWORD outSize;
    };

    void AddDevice(const std::wstring& path, IoHandler handler) { m_devices[Key(path)] = handler; }
    void RemoveDevice(const std::wstring& path) { m_devices.erase(Key(path)); }
    // A device that answers one code with fixed bytes.
    void AddReplyDevice(const std::wstring& path, DWORD code, const std::string& reply);

    HANDLE Open(const std::wstring& path, DWORD access, DWORD share) override;
    BOOL Control(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;
    void Close(HANDLE device) override;

    int OpenHandles() const { return static_cast<int>(m_open.size()); }
    std::vector<OpenCall> opens;
    std::vector<ControlCall> controls;

private:
    static std::wstring Key(const std::wstring& path);
    std::map<std::wstring, IoHandler> m_devices;
    std::map<uintptr_t, std::wstring> m_open;
    uintptr_t m_next = 0x4000;
};

// The service control manager with one service, "VuzIvid" or any other name.
class FakeServiceManager : public IServiceManager {
public:
    struct Created {
        std::wstring name, displayName, imagePath;
        DWORD access, type, startType, errorControl;
    };

    bool managerOpens = true;
    bool exists = false;
    bool createWorks = true;
    bool startWorks = true;
    bool running = false;
    // Interrogations after a start (successful or not) until the service
    // reports running; -1 never.
    int runningAfter = 0;
    // Called when the service comes up.
    std::function<void()> onRunning;

    std::vector<Created> created;
    int starts = 0;
    int interrogations = 0;
    int openHandles = 0;
    std::vector<std::wstring> opened;

    SC_HANDLE OpenManager(DWORD access) override;
    SC_HANDLE Open(SC_HANDLE manager, const wchar_t* name, DWORD access) override;
    SC_HANDLE Create(SC_HANDLE manager, const wchar_t* name, const wchar_t* displayName, DWORD access, DWORD type,
                     DWORD startType, DWORD errorControl, const wchar_t* imagePath) override;
    BOOL Control(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) override;
    BOOL Start(SC_HANDLE service) override;
    void Close(SC_HANDLE handle) override;
    BOOL Query(SC_HANDLE, SERVICE_STATUS* status) override {
        *status = {};
        status->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
        return TRUE;
    }

private:
    SC_HANDLE NewHandle();
    int m_untilRunning = -1;
    uintptr_t m_next = 0x100;
};

// Device interfaces of one class. Enumeration beyond the entries fails with
// `endError` (259, no more items, unless a test says otherwise).
class FakeDeviceInstaller : public IDeviceInstaller {
public:
    struct Entry {
        std::string path;     // ANSI device path
        DWORD enumError = 0;  // non-zero: enumerating this index fails with it
        bool detailFails = false;
        DWORD reportedDetailSize = 0;  // non-zero: the detail's size as reported
    };

    bool functionsPresent = true;
    bool setFails = false;
    DWORD endError = ERROR_NO_MORE_ITEMS;
    // Entries by interface class (first three data bytes of the GUID as key).
    std::map<DWORD, std::vector<Entry>> entries;

    std::vector<GUID> classesAsked;
    std::vector<DWORD> flagsAsked;
    int enumCalls = 0;
    // The buffer sizes of the detail reads (calls with a buffer).
    std::vector<DWORD> detailReads;
    int destroyed = 0;
    int openSets = 0;

    bool HasInterfaceFunctions() override { return functionsPresent; }
    HDEVINFO GetClassDevices(const GUID& interfaceClass, DWORD flags) override;
    BOOL EnumInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index, SP_DEVICE_INTERFACE_DATA* data) override;
    BOOL GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                            DWORD size, DWORD* required) override;
    void DestroyList(HDEVINFO set) override;
    // This fake holds interfaces only; no devices of a device class.
    BOOL EnumDevice(HDEVINFO, DWORD, SP_DEVINFO_DATA*) override {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    BOOL GetHardwareId(HDEVINFO, SP_DEVINFO_DATA*, wchar_t*, DWORD) override { return FALSE; }
    BOOL RemoveDevice(HDEVINFO, SP_DEVINFO_DATA*) override { return FALSE; }

private:
    const Entry* Find(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) const;
    std::map<HDEVINFO, DWORD> m_sets;
};

// The spooler's port list at level 2.
class FakeSpoolerPorts : public ISpoolerPorts {
public:
    struct Port {
        std::wstring name, monitor;
        DWORD type;
    };
    std::vector<Port> ports;
    bool enumerationFails = false;
    int calls = 0;

    BOOL ListPorts(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override;
};

// Libraries by name, each with its exports.
class FakeModuleLoader : public IModuleLoader {
public:
    void AddLibrary(const std::wstring& name, const std::map<std::string, FARPROC>& exports);
    HMODULE Load(const wchar_t* name) override;
    FARPROC Find(HMODULE module, const char* exportName) override;
    void Free(HMODULE module) override;

    std::vector<std::wstring> loads;
    int loaded = 0;

private:
    std::map<std::wstring, std::map<std::string, FARPROC>> m_libraries;
    std::map<HMODULE, std::wstring> m_handles;
    uintptr_t m_next = 0x7000;
};

template <typename Fn>
FARPROC AsProc(Fn fn) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(fn));
}

// Sockets on no network at all: names resolve from a table, each attempt's
// wait gives the next scripted readiness.
class FakeSockets : public ISocketApi {
public:
    bool socketWorks = true;
    bool closeWorks = true;
    std::map<std::string, uint32_t> hosts;
    std::vector<int> readiness;  // per wait: > 0 readable, 0 nothing, < 0 failure

    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint32_t> sentTo;
    std::vector<DWORD> sentAt;  // clock time of each send
    std::vector<DWORD> waits;
    std::vector<std::string> resolved;
    int receives = 0;
    int icmpErrors = 0;  // the next so many datagrams received are ICMP errors
    int opened = 0;
    int closed = 0;
    IClock* clock = nullptr;

    IcmpSocket OpenRawIcmp() override;
    bool Resolve(const std::string& host, uint32_t& address) override;
    int SendTo(IcmpSocket socket, const uint8_t* data, int size, uint32_t address) override;
    int WaitReadable(IcmpSocket socket, DWORD timeoutMs) override;
    int Receive(IcmpSocket socket, char* buffer, int size) override;
    bool Close(IcmpSocket socket) override;

    // UDP: what was sent where, and the datagrams that arrive (in order,
    // one per ReceiveFrom); TCP: the probe result per address and port.
    std::vector<uint16_t> sentToPort;
    std::vector<std::pair<uint32_t, std::string>> arriving;
    std::map<std::pair<uint32_t, uint16_t>, TcpProbe> tcp;  // absent: no answer
    std::vector<std::pair<uint32_t, uint16_t>> probed;
    std::vector<DWORD> probeTimeouts;
    IcmpSocket OpenUdp(uint32_t, bool) override {
        ++opened;
        return socketWorks ? 7 : kNoSocket;
    }
    int SendToPort(IcmpSocket socket, const uint8_t* data, int size, uint32_t address, uint16_t port) override {
        sentToPort.push_back(port);
        return SendTo(socket, data, size, address);
    }
    int ReceiveFrom(IcmpSocket, uint8_t* buffer, int size, uint32_t& from) override {
        ++receives;
        if (arriving.empty()) return -1;
        auto next = arriving.front();
        arriving.erase(arriving.begin());
        int n = std::min(size, static_cast<int>(next.second.size()));
        memcpy(buffer, next.second.data(), n);
        from = next.first;
        return n;
    }
    std::vector<std::pair<uint32_t, uint32_t>> subnets;
    bool LocalSubnets(std::vector<std::pair<uint32_t, uint32_t>>& out) override {
        out = subnets;
        return true;
    }
    TcpProbe ProbeTcp(uint32_t address, uint16_t port, DWORD timeoutMs) override {
        probed.push_back({address, port});
        probeTimeouts.push_back(timeoutMs);
        auto found = tcp.find({address, port});
        return found == tcp.end() ? TCP_NO_ANSWER : found->second;
    }
};

// Redirects HKEY_LOCAL_MACHINE of this process to a private key under
// HKEY_CURRENT_USER for its lifetime, so that tests can build any machine
// registry (and its absence) without touching the prefix's.
class ScopedMachineRegistry {
public:
    ScopedMachineRegistry();
    ~ScopedMachineRegistry();
    bool Active() const { return m_active; }

private:
    HKEY m_root = nullptr;
    bool m_active = false;
};

// Registry writing for tests (creates keys as needed).
namespace reg {
bool SetNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value);
bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value);
bool MakeKey(HKEY root, const std::wstring& key);
bool Exists(HKEY root, const std::wstring& key);
}  // namespace reg

// "\x00\x0CMFG:..." : the reply of an ID request for an ID.
std::string Ieee1284(const std::string& id);
