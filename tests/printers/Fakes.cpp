#include "Fakes.h"

#include <winspool.h>

#include <cwctype>

#include "printers/PrinterTrace.h"
#include "tests/common/RegTools.h"

// ---- TraceRecorder ---------------------------------------------------------------

TraceRecorder* TraceRecorder::s_active = nullptr;

// Recorders nest: the newest becomes the active one and remembers its predecessor, which receives
// nothing until the newer one is destroyed.
TraceRecorder::TraceRecorder() : m_previous(s_active) {
    s_active = this;
    SetPrinterTraceObserver(&TraceRecorder::Observe);
}

TraceRecorder::~TraceRecorder() {
    s_active = m_previous;
    // The observer is removed only with the outermost recorder; an outer one still needs it.
    if (!s_active) SetPrinterTraceObserver(nullptr);
}

void TraceRecorder::Observe(const wchar_t* label) {
    // A null label is stored as an empty string, so the call still counts.
    if (s_active) s_active->m_labels.push_back(label ? label : L"");
}

int TraceRecorder::Count(const std::wstring& label) const {
    int n = 0;
    for (const std::wstring& seen : m_labels)
        if (seen == label) ++n;
    return n;
}

// ---- ScopedPlatform ----------------------------------------------------------------

ScopedPlatform::ScopedPlatform() : m_saved(Platform()), m_current(Platform()) {}
// Restores the whole table as it was at construction, whichever doors were replaced. The scope
// does not own the fakes, so they must outlive their use through the platform.
ScopedPlatform::~ScopedPlatform() { SetPrinterPlatform(m_saved); }
void ScopedPlatform::Apply() { SetPrinterPlatform(m_current); }

// The pointer's type selects the door. Replacements accumulate in m_current, so chained calls keep
// the earlier ones, and each takes effect at once.
ScopedPlatform& ScopedPlatform::Use(IDeviceIo* door) {
    m_current.pDeviceIo = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(IServiceManager* door) {
    m_current.pServices = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(IDeviceInstaller* door) {
    m_current.pInstaller = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(ISpoolerPorts* door) {
    m_current.pSpoolerPorts = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(IModuleLoader* door) {
    m_current.pModules = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(ISocketApi* door) {
    m_current.pSockets = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(IClock* door) {
    m_current.pClock = door;
    Apply();
    return *this;
}
ScopedPlatform& ScopedPlatform::Use(ISpooler* door) {
    m_current.pSpooler = door;
    Apply();
    return *this;
}

// ---- FakeDeviceIo ---------------------------------------------------------------------

std::wstring FakeDeviceIo::Key(const std::wstring& path) {
    std::wstring key(path);
    // Upper-casing makes lookups ignore case, as Windows device paths do. Recorded opens keep the
    // caller's spelling, but recorded controls show this upper-case key.
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
    return key;
}

void FakeDeviceIo::AddReplyDevice(const std::wstring& path, DWORD code, const std::string& reply) {
    AddDevice(path, [code, reply](DWORD asked, const std::vector<BYTE>&, BYTE* out, DWORD outSize, DWORD& returned) {
        // The reply is all or nothing: ten bytes asked for with room for eight fail instead of
        // being cut short.
        if (asked != code || reply.size() > outSize) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        memcpy(out, reply.data(), reply.size());
        returned = static_cast<DWORD>(reply.size());
        return TRUE;
    });
}

HANDLE FakeDeviceIo::Open(const std::wstring& path, DWORD access, DWORD share) {
    opens.push_back({path, access, share});
    if (!m_devices.count(Key(path))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    uintptr_t handle = m_next++;
    // The handle stores the key, not the handler, so a device can be removed or replaced while it
    // is open.
    m_open[handle] = Key(path);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL FakeDeviceIo::Control(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                           DWORD* returned) {
    auto open = m_open.find(reinterpret_cast<uintptr_t>(device));
    if (open == m_open.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    controls.push_back({open->second, code, inSize, outSize});
    auto handler = m_devices.find(open->second);
    // Reached when the device was removed after being opened; the handle itself stays valid until
    // Close, as with an unplugged device.
    if (handler == m_devices.end()) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    std::vector<BYTE> input;
    if (in && inSize) input.assign(static_cast<BYTE*>(in), static_cast<BYTE*>(in) + inSize);
    // The handler works on a zeroed buffer of the caller's size, so a failed call leaves the
    // caller's own buffer untouched.
    std::vector<BYTE> output(outSize, 0);
    DWORD got = 0;
    BOOL ok = handler->second(code, input, output.data(), outSize, got);
    // Copies the smaller of the room and the reported length. If a handler reports 20 bytes for a
    // 16-byte buffer, 16 are copied but *returned still says 20.
    if (ok && out && outSize) memcpy(out, output.data(), outSize < got ? outSize : (got ? got : 0));
    if (returned) *returned = ok ? got : 0;
    return ok;
}

void FakeDeviceIo::Close(HANDLE device) { m_open.erase(reinterpret_cast<uintptr_t>(device)); }

// ---- FakeServiceManager -----------------------------------------------------------------

SC_HANDLE FakeServiceManager::NewHandle() {
    // Manager and service handles share one counter, so openHandles is back at zero only when both
    // kinds have been closed.
    ++openHandles;
    return reinterpret_cast<SC_HANDLE>(m_next++);
}

SC_HANDLE FakeServiceManager::OpenManager(DWORD) {
    if (!managerOpens) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return NewHandle();
}

SC_HANDLE FakeServiceManager::Open(SC_HANDLE, const wchar_t* name, DWORD) {
    opened.push_back(name);
    if (!exists) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return NewHandle();
}

SC_HANDLE FakeServiceManager::Create(SC_HANDLE, const wchar_t* name, const wchar_t* displayName, DWORD access,
                                     DWORD type, DWORD startType, DWORD errorControl, const wchar_t* imagePath) {
    // Recorded before createWorks is checked, so a test can inspect the arguments of a refused
    // creation.
    created.push_back({name, displayName, imagePath ? imagePath : L"", access, type, startType, errorControl});
    if (!createWorks) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Later calls to Open now find the service.
    exists = true;
    return NewHandle();
}

BOOL FakeServiceManager::Control(SC_HANDLE, DWORD control, SERVICE_STATUS* status) {
    if (control != SERVICE_CONTROL_INTERROGATE) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    ++interrogations;
    // Only interrogations advance the start; Query just reports the state. With runningAfter at 2,
    // the first two after Start count down and fail, and the third brings the service up and
    // succeeds. At 0 the first one succeeds, and a negative value never gets there.
    if (!running && m_untilRunning >= 0) {
        if (m_untilRunning == 0) {
            running = true;
            // Runs before the status is filled in, so whatever the callback changes, such as
            // adding a device, is in place when the caller sees the service running.
            if (onRunning) onRunning();
        } else {
            --m_untilRunning;
        }
    }
    // The status is filled in even when the call then fails as not active.
    if (status) {
        memset(status, 0, sizeof(*status));
        status->dwServiceType = SERVICE_KERNEL_DRIVER;
        status->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
    }
    if (!running) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return FALSE;
    }
    return TRUE;
}

BOOL FakeServiceManager::Start(SC_HANDLE) {
    ++starts;
    // Armed before startWorks is checked, so a start that reports a timeout can still lead to a
    // running service.
    m_untilRunning = runningAfter;
    if (!startWorks) {
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

void FakeServiceManager::Close(SC_HANDLE) { --openHandles; }

// ---- FakeDeviceInstaller ----------------------------------------------------------------

HDEVINFO FakeDeviceInstaller::GetClassDevices(const GUID& interfaceClass, DWORD flags) {
    classesAsked.push_back(interfaceClass);
    flagsAsked.push_back(flags);
    if (setFails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Each request, even a failed one, grows classesAsked, so every set gets its own handle: the
    // first request gives 0x9001, the second 0x9002.
    HDEVINFO set = reinterpret_cast<HDEVINFO>(static_cast<uintptr_t>(0x9000 + classesAsked.size()));
    m_sets[set] = interfaceClass.Data1;
    ++openSets;
    return set;
}

BOOL FakeDeviceInstaller::EnumInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                                         SP_DEVICE_INTERFACE_DATA* data) {
    ++enumCalls;
    // The set must be open and belong to the same class, and the caller must have set cbSize, as
    // the real call demands.
    if (!m_sets.count(set) || m_sets[set] != interfaceClass.Data1 || !data ||
        data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<Entry>& list = entries[interfaceClass.Data1];
    // A class without entries ends at index 0. Setting endError to another code turns the normal
    // end into an enumeration failure.
    if (index >= list.size()) {
        SetLastError(endError);
        return FALSE;
    }
    // Affects this index alone; a caller that carries on can still reach later entries.
    if (list[index].enumError) {
        SetLastError(list[index].enumError);
        return FALSE;
    }
    data->InterfaceClassGuid = interfaceClass;
    data->Flags = SPINT_ACTIVE;
    // Carries the index over to Find, which is how a detail request gets back to its entry.
    // Callers must pass the structure on unchanged.
    data->Reserved = static_cast<ULONG_PTR>(index);
    return TRUE;
}

const FakeDeviceInstaller::Entry* FakeDeviceInstaller::Find(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) const {
    auto known = m_sets.find(set);
    if (known == m_sets.end() || !data) return nullptr;
    auto list = entries.find(known->second);
    if (list == entries.end() || data->Reserved >= list->second.size()) return nullptr;
    // Points into the test's own entries, so it is good only until that list changes.
    return &list->second[data->Reserved];
}

BOOL FakeDeviceInstaller::GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                             SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required) {
    const Entry* entry = Find(set, data);
    if (!entry) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Fixed part up to the path, then the path and its terminator: with the path at offset 4, ten
    // characters need 4 + 10 + 1 = 15 bytes.
    DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + entry->path.size() + 1);
    if (entry->reportedDetailSize) needed = entry->reportedDetailSize;
    // Set before any of the later failures, so a first call without a buffer learns the size
    // although it returns FALSE.
    if (required) *required = needed;
    if (detail) detailReads.push_back(size);
    // No caller has that much room: nothing is written.
    if (detail && entry->reportedDetailSize) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // As the system does: the size field must hold the fixed part's size.
    if (detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Comes before detailFails, so the size query behaves normally and only a read with enough
    // room hits the scripted failure.
    if (!detail || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (entry->detailFails) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    memcpy(detail->DevicePath, entry->path.c_str(), entry->path.size() + 1);
    return TRUE;
}

void FakeDeviceInstaller::DestroyList(HDEVINFO set) {
    // Only a set that is still open counts; destroying it twice or passing an unknown handle
    // changes nothing.
    if (m_sets.erase(set)) {
        ++destroyed;
        --openSets;
    }
}

// ---- FakeSpoolerPorts ----------------------------------------------------------------------

BOOL FakeSpoolerPorts::ListPorts(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    ++calls;
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    size_t strings = 0;
    // Must match what the loop below places: name, monitor and an empty description, each with a
    // terminator. A five-character name and a five-character monitor take 6 + 6 + 1 = 13
    // characters, or 26 bytes.
    for (const Port& port : ports) strings += (port.name.size() + 1 + port.monitor.size() + 1 + 1) * sizeof(wchar_t);
    DWORD total = static_cast<DWORD>(ports.size() * sizeof(PORT_INFO_2W) + strings);
    // Reported even when the enumeration is scripted to fail or the buffer is too small; an
    // unsupported level leaves it untouched.
    if (needed) *needed = total;
    if (returned) *returned = 0;
    if (enumerationFails) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    if (!buffer || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* info = reinterpret_cast<PORT_INFO_2W*>(buffer);
    // One block holds everything: the array of structures first, then the strings they point to.
    // The pointers therefore live only as long as the caller's buffer.
    wchar_t* text = reinterpret_cast<wchar_t*>(buffer + ports.size() * sizeof(PORT_INFO_2W));
    auto place = [&text](const std::wstring& value) {
        wchar_t* start = text;
        memcpy(text, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
        text += value.size() + 1;
        return start;
    };
    for (size_t i = 0; i < ports.size(); ++i) {
        info[i].pPortName = place(ports[i].name);
        info[i].pMonitorName = place(ports[i].monitor);
        info[i].pDescription = place(L"");
        info[i].fPortType = ports[i].type;
        info[i].Reserved = 0;
    }
    if (returned) *returned = static_cast<DWORD>(ports.size());
    return TRUE;
}

// ---- FakeModuleLoader ------------------------------------------------------------------------

void FakeModuleLoader::AddLibrary(const std::wstring& name, const std::map<std::string, FARPROC>& exports) {
    m_libraries[name] = exports;
}

HMODULE FakeModuleLoader::Load(const wchar_t* name) {
    loads.push_back(name);
    // Names must match exactly, including case and any extension.
    if (!m_libraries.count(name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each load gets a new handle, even for the same library, so loaded returns to zero only after
    // as many calls to Free.
    HMODULE module = reinterpret_cast<HMODULE>(m_next++);
    m_handles[module] = name;
    ++loaded;
    return module;
}

FARPROC FakeModuleLoader::Find(HMODULE module, const char* exportName) {
    auto handle = m_handles.find(module);
    if (handle == m_handles.end()) return nullptr;
    // Looked up by name at each call, so adding the library again also changes what existing
    // handles export.
    const auto& exports = m_libraries[handle->second];
    auto found = exports.find(exportName);
    if (found == exports.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return found->second;
}

void FakeModuleLoader::Free(HMODULE module) {
    if (m_handles.erase(module)) --loaded;
}

// ---- FakeSockets ---------------------------------------------------------------------------------

IcmpSocket FakeSockets::OpenRawIcmp() {
    if (!socketWorks) return kNoSocket;
    ++opened;
    return 0x51;
}

bool FakeSockets::Resolve(const std::string& host, uint32_t& address) {
    resolved.push_back(host);
    auto found = hosts.find(host);
    // The caller's address is left as it was for an unknown host.
    if (found == hosts.end()) return false;
    address = found->second;
    return true;
}

int FakeSockets::SendTo(IcmpSocket, const uint8_t* data, int size, uint32_t address) {
    sent.emplace_back(data, data + size);
    sentTo.push_back(address);
    // sent, sentTo and sentAt grow together, so one index describes one send; without a clock the
    // time is 0.
    sentAt.push_back(clock ? clock->TickCount() : 0);
    return size;
}

int FakeSockets::WaitReadable(IcmpSocket, DWORD timeoutMs) {
    size_t n = waits.size();
    waits.push_back(timeoutMs);
    // The n-th wait takes the n-th scripted value, and waits past the end of the script find
    // nothing. The clock does not move, so a timeout passes no fake time.
    return n < readiness.size() ? readiness[n] : 0;
}

int FakeSockets::Receive(IcmpSocket, char* buffer, int size) {
    ++receives;
    // An IPv4 header, then the reply to the last echo sent (or, when asked,
    // the own stack's "destination unreachable" about it).
    std::vector<uint8_t> datagram(20, 0);
    // Version 4 with a header of five 32-bit words, matching the 20 bytes; byte 9 names ICMP as
    // the protocol.
    datagram[0] = 0x45;
    datagram[9] = 1;
    std::vector<uint8_t> icmp = sent.empty() ? std::vector<uint8_t>(8, 0) : sent.back();
    if (icmpErrors > 0) {
        --icmpErrors;
        // An 8-byte ICMP header of type 3, then the start of the quoted IPv4 header. Padding to 28
        // completes that header, and the first 8 bytes of the last packet sent follow, so that
        // packet must have at least 8. The datagram comes to 20 + 28 + 8 = 56 bytes.
        std::vector<uint8_t> error = {3, 1, 0, 0, 0, 0, 0, 0, 0x45};
        error.resize(28, 0);
        error.insert(error.end(), icmp.begin(), icmp.begin() + 8);
        icmp = error;
    } else {
        // Type 0 makes the sent echo request an echo reply; identifier, sequence and payload stay
        // as sent, so the sender can match it.
        icmp[0] = 0;
    }
    datagram.insert(datagram.end(), icmp.begin(), icmp.end());
    // A short buffer gets only the beginning of the datagram.
    int n = std::min(size, static_cast<int>(datagram.size()));
    memcpy(buffer, datagram.data(), n);
    return n;
}

bool FakeSockets::Close(IcmpSocket) {
    // Counts attempts, including those that closeWorks makes fail.
    ++closed;
    return closeWorks;
}

// ---- ScopedMachineRegistry ------------------------------------------------------------------------

namespace {
// A fixed path shared by all instances under one user, so only one should be alive at a time.
const wchar_t kPrivateMachineKey[] = L"Software\\KT204Test\\Machine";
}

ScopedMachineRegistry::ScopedMachineRegistry() {
    // Clears what an interrupted run may have left, so each test starts from an empty machine
    // registry.
    regtools::DeleteTree(HKEY_CURRENT_USER, kPrivateMachineKey);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPrivateMachineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root,
                        nullptr) != ERROR_SUCCESS)
        return;
    // Stays false if either step fails, and HKEY_LOCAL_MACHINE is then still the real one; tests
    // should check Active() before writing.
    m_active = RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_root) == ERROR_SUCCESS;
}

ScopedMachineRegistry::~ScopedMachineRegistry() {
    // The redirection is lifted first, while its target is still open. Closing the key before the
    // deletion matters too, since Windows keeps a deleted key around until its last handle is
    // closed.
    if (m_active) RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (m_root) RegCloseKey(m_root);
    regtools::DeleteTree(HKEY_CURRENT_USER, kPrivateMachineKey);
}

// ---- Registry writing ---------------------------------------------------------------------------------

namespace reg {

bool MakeKey(HKEY root, const std::wstring& key) {
    HKEY made;
    // Opens the key if it exists and creates missing parents otherwise, so repeated calls succeed
    // and keep existing values.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(made);
    return true;
}

bool SetNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
    // The key is made first, and the value is not attempted if that fails.
    return MakeKey(root, key) && regtools::SetNumber(root, key.c_str(), name, value);
}

bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    return MakeKey(root, key) && regtools::SetString(root, key.c_str(), name, value);
}

bool Exists(HKEY root, const std::wstring& key) {
    HKEY opened;
    // Any failure to open for reading counts as absent, including denied access.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

}  // namespace reg

std::string Ieee1284(const std::string& id) {
    // The two-byte length counts itself and goes high byte first: a 300-character ID gives 302,
    // sent as 0x01 0x2E. IDs must stay within 65533 characters to fit.
    size_t total = id.size() + 2;
    std::string reply;
    reply += static_cast<char>((total >> 8) & 0xFF);
    reply += static_cast<char>(total & 0xFF);
    return reply + id;
}
