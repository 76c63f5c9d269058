// The narrow doors through which the printer system layer reaches Windows:
// device I/O, the service control manager, the device installer, the
// spooler's port list, libraries loaded at run time, sockets and the clock.
// The production implementations call Win32 directly; tests put fakes in
// their place with SetPrinterPlatform. Registry and files are used directly.
#pragma once
#include <windows.h>
#include <setupapi.h>
#include <winsvc.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SpoolerApi.h"

// CreateFile (open existing, normal attributes), DeviceIoControl, CloseHandle.
class IDeviceIo {
public:
    virtual ~IDeviceIo() = default;
    virtual HANDLE Open(const std::wstring& path, DWORD access, DWORD share) = 0;
    virtual BOOL Control(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                         DWORD* returned) = 0;
    virtual void Close(HANDLE device) = 0;
};

class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    virtual SC_HANDLE OpenManager(DWORD access) = 0;
    virtual SC_HANDLE Open(SC_HANDLE manager, const wchar_t* name, DWORD access) = 0;
    virtual SC_HANDLE Create(SC_HANDLE manager, const wchar_t* name, const wchar_t* displayName, DWORD access,
                             DWORD type, DWORD startType, DWORD errorControl, const wchar_t* imagePath) = 0;
    virtual BOOL Control(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) = 0;
    virtual BOOL Start(SC_HANDLE service) = 0;
    virtual void Close(SC_HANDLE handle) = 0;
    virtual BOOL Query(SC_HANDLE service, SERVICE_STATUS* status) = 0;
};

// The device installer. The two interface functions are looked up at run
// time in the already loaded SETUPAPI.DLL.
class IDeviceInstaller {
public:
    virtual ~IDeviceInstaller() = default;
    virtual bool HasInterfaceFunctions() = 0;
    virtual HDEVINFO GetClassDevices(const GUID& interfaceClass, DWORD flags) = 0;
    virtual BOOL EnumInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                                SP_DEVICE_INTERFACE_DATA* data) = 0;
    virtual BOOL GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                    SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required) = 0;
    virtual void DestroyList(HDEVINFO set) = 0;
    // Devices of a class (GetClassDevices with class flags), their first
    // hardware ID, and their removal.
    virtual BOOL EnumDevice(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) = 0;
    virtual BOOL GetHardwareId(HDEVINFO set, SP_DEVINFO_DATA* device, wchar_t* buffer, DWORD bytes) = 0;
    virtual BOOL RemoveDevice(HDEVINFO set, SP_DEVINFO_DATA* device) = 0;
};

// EnumPorts of the local spooler (no server name).
class ISpoolerPorts {
public:
    virtual ~ISpoolerPorts() = default;
    virtual BOOL ListPorts(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) = 0;
};

// Libraries loaded by name at run time (ZERaze.dll, SVRAPI.DLL, NETAPI32.DLL).
class IModuleLoader {
public:
    virtual ~IModuleLoader() = default;
    virtual HMODULE Load(const wchar_t* name) = 0;
    virtual FARPROC Find(HMODULE module, const char* exportName) = 0;
    virtual void Free(HMODULE module) = 0;
};

// Raw ICMP, UDP (SNMP) and TCP connection checks over Windows Sockets 1.1.
// Addresses are IPv4 in network order, ports in host order.
using IcmpSocket = uintptr_t;
constexpr IcmpSocket kNoSocket = ~static_cast<IcmpSocket>(0);

enum TcpProbe {
    TCP_OPEN = 0,       // the connection was accepted (and is closed again)
    TCP_REFUSED = 1,    // the host answered that nothing listens there
    TCP_NO_ANSWER = 2,  // nothing within the time, or the host is unreachable
    TCP_FAILURE = 3,    // no socket
};

class ISocketApi {
public:
    virtual ~ISocketApi() = default;
    virtual IcmpSocket OpenRawIcmp() = 0;
    // Resolves a host name; a dotted address resolves to itself.
    virtual bool Resolve(const std::string& host, uint32_t& address) = 0;
    virtual int SendTo(IcmpSocket socket, const uint8_t* data, int size, uint32_t address) = 0;
    // < 0 failure, 0 nothing to read within the time, > 0 readable.
    virtual int WaitReadable(IcmpSocket socket, DWORD timeoutMs) = 0;
    virtual int Receive(IcmpSocket socket, char* buffer, int size) = 0;
    virtual bool Close(IcmpSocket socket) = 0;
    // A UDP socket bound to the local address (0: any), allowed to send to
    // a broadcast address when asked.
    virtual IcmpSocket OpenUdp(uint32_t localAddress, bool broadcast) = 0;
    virtual int SendToPort(IcmpSocket socket, const uint8_t* data, int size, uint32_t address, uint16_t port) = 0;
    // One datagram and the address it came from; < 0 failure.
    virtual int ReceiveFrom(IcmpSocket socket, uint8_t* buffer, int size, uint32_t& from) = 0;
    // Opens a TCP connection to the port within the time and closes it.
    virtual TcpProbe ProbeTcp(uint32_t address, uint16_t port, DWORD timeoutMs) = 0;
    // The IPv4 address and mask of every network adapter (no loopback).
    virtual bool LocalSubnets(std::vector<std::pair<uint32_t, uint32_t>>& subnets) = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual void Sleep(DWORD ms) = 0;
    virtual DWORD TickCount() = 0;
};

struct PrinterPlatform {
    IDeviceIo* pDeviceIo;
    IServiceManager* pServices;
    IDeviceInstaller* pInstaller;
    ISpoolerPorts* pSpoolerPorts;
    IModuleLoader* pModules;
    ISocketApi* pSockets;
    IClock* pClock;
    ISpooler* pSpooler;
};

// The platform in use (the Win32 one unless a test replaced it).
const PrinterPlatform& Platform();
// The Win32 implementations.
const PrinterPlatform& Win32Platform();
// Replaces the platform for the whole process; returns the previous one.
PrinterPlatform SetPrinterPlatform(const PrinterPlatform& platform);
