// Owners of the handles that the printer layer's seams hand out. A handle
// opened through a seam is closed through that same seam (a test's fake sees
// every close), and the owner does it on every way out of a function.
#pragma once
#include <windows.h>
#include <winsvc.h>

#include <string>

#include "PrinterPlatform.h"
#include "SpoolerApi.h"

template <typename Traits>
class CSeamHandle {
public:
    using Seam = typename Traits::Seam;
    using Type = typename Traits::Type;

    CSeamHandle(Seam& seam, Type handle) : m_seam(seam), m_handle(handle) {}
    ~CSeamHandle() { Reset(); }
    CSeamHandle(const CSeamHandle&) = delete;
    CSeamHandle& operator=(const CSeamHandle&) = delete;

    Type Get() const { return m_handle; }
    bool IsValid() const { return m_handle != Traits::Empty(); }
    explicit operator bool() const { return IsValid(); }

    // Closes the handle held now and takes the new one.
    void Reset(Type handle = Traits::Empty()) {
        if (IsValid()) Traits::Close(m_seam, m_handle);
        m_handle = handle;
    }

private:
    Seam& m_seam;
    Type m_handle;
};

namespace seamtraits {
struct Printer {
    using Seam = ISpooler;
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Seam& spooler, Type printer) { spooler.Close(printer); }
};
struct Service {  // the service manager and its services
    using Seam = IServiceManager;
    using Type = SC_HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Seam& services, Type handle) { services.Close(handle); }
};
struct Device {
    using Seam = IDeviceIo;
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Seam& io, Type device) { io.Close(device); }
};
struct Module {
    using Seam = IModuleLoader;
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static void Close(Seam& modules, Type module) { modules.Free(module); }
};
}  // namespace seamtraits

using CSeamPrinter = CSeamHandle<seamtraits::Printer>;
using CSeamService = CSeamHandle<seamtraits::Service>;
using CSeamDevice = CSeamHandle<seamtraits::Device>;
using CSeamModule = CSeamHandle<seamtraits::Module>;

// Opens a printer through the spooler (access 0: default access); the owner
// is empty when the spooler refuses.
inline CSeamPrinter OpenSeamPrinter(ISpooler& spooler, const std::wstring& name, DWORD access) {
    HANDLE printer = nullptr;
    if (!spooler.Open(name, access, &printer)) printer = nullptr;
    return CSeamPrinter(spooler, printer);
}
