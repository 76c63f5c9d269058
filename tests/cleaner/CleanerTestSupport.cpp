/*
 * Lets the cleaner run against scripted services while its tests record what it asked for and what
 * it reported. ScopedCleanerFakes links the fakes into the printer layer and the cleaner, and its
 * destructor puts the earlier ones back, so the cleaner has to run within that scope. The two
 * capture classes collect lines through plain callbacks that carry no object, which is why their
 * state sits in file-level lists behind locks. The file, registry and device helpers work on the
 * real system: what they plant stays until a matching helper removes it. The expected lists at the
 * end are meant for comparison with ReportLog and the fake clock, and the waits there are all
 * bounded.
 */
#include "CleanerTestSupport.h"

#include "tests/common/WineSpooler.h"

#include <sddl.h>
#include <setupapi.h>
#include <shellapi.h>

#include <algorithm>

#include "ExpectedTexts.h"
#include "base/Text.h"
#include "cleaner/CleanerDebug.h"
#include "tests/common/RegTools.h"

namespace {
const GUID kOtherDevices = {0x4D36E97E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// The fake's methods ignore the handles passed to them, so these only have to be non-null to count
// as opened.
const SC_HANDLE kManager = reinterpret_cast<SC_HANDLE>(static_cast<uintptr_t>(0x5100));
const SC_HANDLE kSpooler = reinterpret_cast<SC_HANDLE>(static_cast<uintptr_t>(0x5200));

std::wstring Upper(std::wstring text) {
    // Converts in place and by length, so no terminator is needed; an empty text is left alone.
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}
}  // namespace

// ---- FakeSpoolerService ------------------------------------------------------------------

SC_HANDLE FakeSpoolerService::OpenManager(DWORD) {
    if (!managerOpens) SetLastError(ERROR_ACCESS_DENIED);
    return managerOpens ? kManager : nullptr;
}

SC_HANDLE FakeSpoolerService::Open(SC_HANDLE, const wchar_t* name, DWORD) {
    // Compares without regard to case, as service names are, so "spooler" opens too.
    if (lstrcmpiW(name, L"Spooler") != 0) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return kSpooler;
}

BOOL FakeSpoolerService::Control(SC_HANDLE, DWORD control, SERVICE_STATUS* status) {
    *status = {};
    // Any other control code changes nothing and just reports the current state. A stop is counted
    // even when the service is already stopped.
    if (control == SERVICE_CONTROL_STOP) {
        ++stops;
        state = SERVICE_STOPPED;
    }
    status->dwCurrentState = state;
    return TRUE;
}

BOOL FakeSpoolerService::Start(SC_HANDLE) {
    // Counted before the outcome is decided, so refused starts are included and state stays as it
    // was for them.
    ++starts;
    if (!startWorks) {
        SetLastError(ERROR_SERVICE_DISABLED);
        return FALSE;
    }
    state = SERVICE_RUNNING;
    return TRUE;
}

BOOL FakeSpoolerService::Query(SC_HANDLE, SERVICE_STATUS* status) {
    *status = {};
    status->dwCurrentState = state;
    return TRUE;
}

// ---- ScriptedSpooler --------------------------------------------------------------------------

BOOL ScriptedSpooler::DeleteDriver(const std::wstring& driver) {
    driverDeletes.push_back(driver);
    // Each call uses up one entry from the front. With {ERROR_ACCESS_DENIED, 0} the first deletion
    // fails, the second goes to the real spooler, and so does each later one because the queue is
    // empty.
    if (!driverDeleteErrors.empty()) {
        DWORD error = driverDeleteErrors.front();
        driverDeleteErrors.pop_front();
        if (error) {
            SetLastError(error);
            return FALSE;
        }
    }
    return CWin32Spooler::DeleteDriver(driver);
}

BOOL ScriptedSpooler::DeleteMonitor(const std::wstring& monitor) {
    monitorDeletes.push_back(monitor);
    return CWin32Spooler::DeleteMonitor(monitor);
}

BOOL ScriptedSpooler::DeletePrintProcessor(const std::wstring& processor) {
    // Recorded first, so the list shows attempts, including those that are then made to fail.
    processorDeletes.push_back(processor);
    if (processorDeleteFails) {
        SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
        return FALSE;
    }
    return CWin32Spooler::DeletePrintProcessor(processor);
}

BOOL ScriptedSpooler::EnumPrinters(DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    // Fails the size query as well as the read itself. The error is not ERROR_INSUFFICIENT_BUFFER
    // and needed is 0, so a caller has no size to allocate and try again with.
    if (printerListFails) {
        *needed = 0;
        *returned = 0;
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    return CWin32Spooler::EnumPrinters(flags, level, buffer, size, needed, returned);
}

BOOL ScriptedSpooler::EnumDrivers(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    if (driverListFails) {
        *needed = 0;
        *returned = 0;
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    return CWin32Spooler::EnumDrivers(level, buffer, size, needed, returned);
}

BOOL ScriptedSpooler::Open(const std::wstring& name, DWORD access, HANDLE* printer) {
    // The access mask is kept for failed opens too, in call order.
    openAccess.push_back(access);
    return CWin32Spooler::Open(name, access, printer);
}

// ---- ScopedCleanerFakes -------------------------------------------------------------------------

ScopedCleanerFakes::ScopedCleanerFakes() : m_saved(Platform()) {
    // Starts from a copy of the current platform, so whatever is not replaced below keeps working
    // as before.
    PrinterPlatform platform = m_saved;
    platform.pClock = &clock;
    platform.pServices = &services;
    platform.pSpooler = &spooler;
    platform.pModules = &modules;
    SetPrinterPlatform(platform);
    // Returns the system that was in place, which the destructor hands back; an inner scope
    // therefore restores the fakes of an outer one.
    m_savedSystem = SetCleanerSystem(&system);
}

ScopedCleanerFakes::~ScopedCleanerFakes() {
    // The destructor's body runs before the members are destroyed, so both registrations are
    // undone while the fakes they point to still exist.
    SetCleanerSystem(m_savedSystem);
    SetPrinterPlatform(m_saved);
}

// ---- DebugCapture ---------------------------------------------------------------------------------

namespace {
// Captures may nest: every open capture sees every line.
std::mutex g_capturesLock;
// Guarded by g_capturesLock. Holds plain pointers, which stay valid because each capture takes
// itself out in its destructor.
std::vector<DebugCapture*> g_captures;
}  // namespace

DebugCapture::DebugCapture() {
    std::lock_guard<std::mutex> hold(g_capturesLock);
    g_captures.push_back(this);
    // One sink serves all captures: the first one installs it, and the last one to go removes it.
    if (g_captures.size() == 1)
        SetCleanerDebugSink([](const std::wstring& line) {
            // Held while the lines are handed out, so a capture cannot be destroyed halfway
            // through its Add. The order is g_capturesLock first, then the capture's m_lock; the
            // readers take m_lock alone, so the two cannot block each other.
            std::lock_guard<std::mutex> all(g_capturesLock);
            for (DebugCapture* capture : g_captures) capture->Add(line);
        });
}

DebugCapture::~DebugCapture() {
    std::lock_guard<std::mutex> hold(g_capturesLock);
    // The search always finds an entry, since the constructor added this very pointer.
    g_captures.erase(std::find(g_captures.begin(), g_captures.end(), this));
    if (g_captures.empty()) SetCleanerDebugSink(nullptr);
}

void DebugCapture::Add(const std::wstring& line) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Line and thread are added under one lock, so the same index in Lines() and Threads() belongs
    // to the same report.
    m_lines.push_back(line);
    m_threads.push_back(GetCurrentThreadId());
}

std::vector<std::wstring> DebugCapture::Lines() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
}

std::vector<DWORD> DebugCapture::Threads() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_threads;
}

// Wants the whole line to be equal, unlike Count, which accepts a part of it.
bool DebugCapture::Has(const std::wstring& line) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const std::wstring& seen : m_lines)
        if (seen == line) return true;
    return false;
}

int DebugCapture::Count(const std::wstring& part) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Counts lines, not occurrences: a line that contains the text twice adds 1.
    int n = 0;
    for (const std::wstring& seen : m_lines)
        if (seen.find(part) != std::wstring::npos) ++n;
    return n;
}

// ---- DebuggerOutputCapture -----------------------------------------------------------------

namespace {
std::mutex g_outputLock;
std::vector<std::wstring> g_output;

// The exception OutputDebugStringW raises on newer systems: wide text first.
constexpr DWORD kDebugPrintWide = 0x4001000A;

// Both exception kinds carry the text pointer in parameter 1, as wide text in one and as ANSI text
// in the other, which is converted here. Exceptions of other kinds pass by unrecorded. The search
// goes on in each case, so the handler never swallows an exception.
LONG CALLBACK TakeDebugPrint(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    std::wstring text;
    if (record->ExceptionCode == kDebugPrintWide && record->NumberParameters >= 2 && record->ExceptionInformation[1])
        text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
    else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 &&
             record->ExceptionInformation[1])
        text = base::FromCodePage(reinterpret_cast<const char*>(record->ExceptionInformation[1]), CP_ACP);
    else
        return EXCEPTION_CONTINUE_SEARCH;
    std::lock_guard<std::mutex> hold(g_outputLock);
    g_output.push_back(text);
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

// Use one at a time: the list is shared, so opening a second capture would empty the first one's
// lines and add the handler again.
DebuggerOutputCapture::DebuggerOutputCapture() {
    {
        std::lock_guard<std::mutex> hold(g_outputLock);
        g_output.clear();
    }
    // The 1 puts the handler at the front of the chain, ahead of handlers that might end the
    // search. The list is emptied before this, so no early line is lost.
    m_handler = AddVectoredExceptionHandler(1, &TakeDebugPrint);
}

DebuggerOutputCapture::~DebuggerOutputCapture() {
    if (m_handler) RemoveVectoredExceptionHandler(m_handler);
}

std::vector<std::wstring> DebuggerOutputCapture::Lines() {
    std::lock_guard<std::mutex> hold(g_outputLock);
    return g_output;
}

// ---- files -----------------------------------------------------------------------------------------

bool FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so without the first
    // test a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void DeleteFolderTree(const std::wstring& path) {
    std::wstring folder = path;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    // Keeps a drive root from being emptied: "C:\" has become "C:" by now, 2 characters, and is
    // refused, while "C:\a" has 4 and goes on. An empty path ends here too.
    if (folder.size() < 4) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // In a do-while loop, continue jumps to the condition, so the next entry is still
            // fetched.
            if (name == L"." || name == L"..") continue;
            std::wstring child = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteFolderTree(child);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        // Closed before the folder is removed, because an open search keeps a handle on it.
        FindClose(search);
    }
    // Removes empty folders only. If some file inside could not be deleted, the folder stays and
    // no error is reported; callers can check with FolderExists.
    RemoveDirectoryW(folder.c_str());
}

std::string InfText(const std::vector<std::string>& hardwareIds) {
    std::string text =
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=%Varnelo%\r\n\r\n"
        "[Manufacturer]\r\n%Varnelo%=Varnelo\r\n\r\n[Varnelo]\r\n";
    // Models are numbered from 1 in the order of the IDs: two IDs give a "Model 1" and a "Model 2"
    // line with the same install section. No IDs leave the models section empty.
    int n = 1;
    for (const std::string& id : hardwareIds)
        text += "\"Varnelo Model " + std::to_string(n++) + "\" = MODEL_INSTALL, " + id + "\r\n";
    text += "\r\n[Strings]\r\nVarnelo=\"Varnelo\"\r\n";
    return text;
}

std::wstring WindowsFolder() {
    wchar_t buffer[MAX_PATH] = {};
    // The buffer starts zeroed, so a failed call gives an empty string.
    GetWindowsDirectoryW(buffer, MAX_PATH);
    return buffer;
}

std::wstring DriverFolder() { return DriverDirectory() + L"\\"; }

// ---- registry ------------------------------------------------------------------------------------------

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        // A key whose access list refuses reading still exists.
        if (RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return false;
    }
    RegCloseKey(key);
    return true;
}

bool MakeKey(HKEY root, const std::wstring& path) {
    HKEY key;
    // Also opens a key that already exists and creates missing parents, so true means the key is
    // there, not that it is new.
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(HKEY root, const std::wstring& path, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Asks for neither type nor data, so the size of the value does not matter. A key that cannot
    // be opened for reading counts as not having the value.
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void ForceDeleteTree(HKEY root, const std::wstring& path) {
    HKEY key;
    // The list is replaced before anything is read, because the old one may refuse the KEY_READ
    // open below. WRITE_DAC is granted to a key's owner whatever the list says.
    if (RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR open;
        InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);  // no access list: everyone
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open);
        RegCloseKey(key);
    }
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // Names are collected first and deleted afterwards; deleting during the enumeration would
        // shift the indexes and skip keys.
        std::vector<std::wstring> children;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            // Reset in each round, since the call overwrites it with the length of the name found.
            // Key names have at most 255 characters, so 256 leaves room for the terminator.
            DWORD length = 256;
            if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            children.push_back(name);
        }
        RegCloseKey(key);
        for (const std::wstring& child : children) ForceDeleteTree(root, path + L"\\" + child);
    }
    // RegDeleteKeyW refuses a key that still has subkeys, which is why the children went first.
    // Its result is not reported.
    RegDeleteKeyW(root, path.c_str());
}

bool ReadKeyAces(HKEY root, const std::wstring& path, std::vector<AceInfo>& aces, WORD* control) {
    aces.clear();
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first call only fetches the size; the second one reads into a buffer of that size, which
    // has at least 1 byte so that its pointer is valid.
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    LONG rc = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    if (control) {
        DWORD revision = 0;
        SECURITY_DESCRIPTOR_CONTROL c = 0;
        GetSecurityDescriptorControl(buffer.data(), &c, &revision);
        *control = c;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    // A key without an access list is a successful read with no entries. False is kept for a key
    // that could not be opened or whose descriptor could not be read.
    if (!GetSecurityDescriptorDacl(buffer.data(), &present, &acl, &defaulted) || !present || !acl) return true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) continue;
        auto* header = static_cast<ACE_HEADER*>(ace);
        AceInfo info = {};
        info.type = header->AceType;
        info.flags = header->AceFlags;
        PSID sid = nullptr;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            info.mask = allowed->Mask;
            // The SID is stored inside the entry, starting at this field, so the pointer is valid
            // only as long as buffer is.
            sid = &allowed->SidStart;
        } else if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_OBJECT_ACE*>(ace);
            info.mask = allowed->Mask;
            // Without object types the SID follows the flags directly.
            sid = allowed->Flags ? nullptr : reinterpret_cast<PSID>(&allowed->ObjectType);
        }
        if (sid) {
            wchar_t* text = nullptr;
            if (ConvertSidToStringSidW(sid, &text)) {
                info.sid = text;
                LocalFree(text);
            }
        }
        // Entries of other kinds are added too, with mask 0 and an empty SID, so positions in aces
        // follow the order of the list.
        aces.push_back(info);
    }
    return true;
}

ScopedReadOnlyKey::ScopedReadOnlyKey(HKEY root, const std::wstring& path) : m_root(root), m_path(path) {
    HKEY key;
    // Leaves m_applied false, as any later failure does, and then the destructor changes nothing.
    // Tests should look at Applied() before they rely on the key being read-only.
    if (RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    m_saved.assign(size ? size : 1, 0);
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, m_saved.data(), &size) == ERROR_SUCCESS) {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
        // ACCESS_ALLOWED_ACE already includes the first 4 bytes of the SID, so this is slightly
        // more than needed: 8 + 12 + 12 = 32 bytes for Everyone, where 28 would do.
        std::vector<BYTE> aclBuffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
        PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
        InitializeAcl(acl, static_cast<DWORD>(aclBuffer.size()), ACL_REVISION);
        // The single entry grants reading, so opening the key for writing is refused, to this
        // process as well.
        AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone);
        SECURITY_DESCRIPTOR readOnly;
        InitializeSecurityDescriptor(&readOnly, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&readOnly, TRUE, acl, FALSE);
        m_applied = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &readOnly) == ERROR_SUCCESS;
        FreeSid(everyone);
    }
    RegCloseKey(key);
}

ScopedReadOnlyKey::~ScopedReadOnlyKey() {
    if (!m_applied) return;
    HKEY key;
    // Asks for WRITE_DAC alone. The list in force does not grant it, but the owner of the key has
    // it regardless, so the process must own the key for the old list to come back.
    if (RegOpenKeyExW(m_root, m_path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, m_saved.data());
    RegCloseKey(key);
}

namespace {
BOOL WINAPI StandInAddObjectAce(PACL acl, DWORD revision, DWORD flags, DWORD mask, GUID* objectType,
                                GUID* inheritedType, PSID sid) {
    // Entries with object types are refused with an error instead of being added without their
    // types.
    if (objectType || inheritedType) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Adds a plain allow entry, which ReadKeyAces reports with type ACCESS_ALLOWED_ACE_TYPE, its
    // mask and its SID.
    return AddAccessAllowedAceEx(acl, revision, flags, mask, sid);
}
}  // namespace

HMODULE WindowsAdvapiLoader::Load(const wchar_t* name) {
    // Noted before the load, so names that fail to load are listed too.
    loads.push_back(name);
    return LoadLibraryW(name);
}

FARPROC WindowsAdvapiLoader::Find(HMODULE module, const char* exportName) {
    // Replaces this one export and looks up the others in the real module. The name is read as
    // text, so exports cannot be asked for by ordinal.
    if (std::string(exportName) == "AddAccessAllowedObjectAce")
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&StandInAddObjectAce));
    return GetProcAddress(module, exportName);
}

void WindowsAdvapiLoader::Free(HMODULE module) { FreeLibrary(module); }

// ---- devices ------------------------------------------------------------------------------------------------

bool CreateOtherDevice(const std::wstring& hardwareId) {
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kOtherDevices, nullptr);
    if (set == INVALID_HANDLE_VALUE) return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    // DICD_GENERATE_ID makes a new instance each time, so calling twice with one hardware ID gives
    // two devices.
    bool ok = SetupDiCreateDeviceInfoW(set, L"UNKNOWN", &kOtherDevices, nullptr, nullptr, DICD_GENERATE_ID, &device);
    if (ok) {
        std::vector<wchar_t> ids(hardwareId.begin(), hardwareId.end());
        // The property is a list of strings that ends with an empty one, hence two terminators:
        // "ABC" is stored as 5 characters, 10 bytes.
        ids.push_back(L'\0');
        ids.push_back(L'\0');
        // The ID has to be set before the device is registered, and && skips the registration if
        // that failed. An unregistered device goes away with the set.
        ok =
            SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(ids.data()),
                                              static_cast<DWORD>(ids.size() * sizeof(wchar_t))) &&
            SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
    }
    SetupDiDestroyDeviceInfoList(set);
    return ok;
}

namespace {
// Runs fn on each matching device and returns how many there were. An empty part matches each
// device that has a hardware ID, so RemoveOtherDevices needs a text that fits the planted devices
// alone.
template <typename Fn>
int ForOtherDevices(const std::wstring& part, Fn fn) {
    // Without DIGCF_PRESENT the set also lists devices that are registered but not present.
    HDEVINFO set = SetupDiGetClassDevsW(&kOtherDevices, nullptr, nullptr, 0);
    if (set == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    std::wstring wanted = Upper(part);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        // Zeroed and offered one character short, so the text always ends. Reading it as a plain
        // string stops at the first terminator, which picks the first hardware ID of the list; a
        // device whose list does not fit is skipped.
        wchar_t id[260] = {};
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(id),
                                               sizeof(id) - sizeof(wchar_t), nullptr))
            continue;
        if (Upper(id).find(wanted) == std::wstring::npos) continue;
        ++n;
        fn(set, device);
    }
    SetupDiDestroyDeviceInfoList(set);
    return n;
}
}  // namespace

int CountOtherDevices(const std::wstring& part) {
    return ForOtherDevices(part, [](HDEVINFO, SP_DEVINFO_DATA&) {});
}

void RemoveOtherDevices(const std::wstring& part) {
    ForOtherDevices(part, [](HDEVINFO set, SP_DEVINFO_DATA& device) { SetupDiRemoveDevice(set, &device); });
}

// ---- a removal's reports and the window's thread ----------------------------------------------------

std::vector<std::wstring> ExpectedReports(InfStepMode infStep) {
    std::vector<std::wstring> reports = {L"status " CLEANER_STATUS_PRINTERS,
                                         L"bar 15",
                                         L"status " CLEANER_STATUS_DRIVER,
                                         L"bar 20",
                                         L"bar 25",
                                         L"bar 30",
                                         L"status " CLEANER_STATUS_FILES,
                                         L"bar 45",
                                         L"status " CLEANER_STATUS_INF};
    // The walk adds 35 reports, and its first repeats the "bar 45" reported after step 5. That
    // makes 9 + 35 + 6 = 50 reports with a thread and 15 without.
    if (infStep == INF_STEP_OWN_THREAD)
        for (int p = 45; p <= 79; ++p) reports.push_back(L"bar " + std::to_wstring(p));
    for (const wchar_t* r :
         {L"bar 80", L"status " CLEANER_STATUS_REGISTRY, L"bar 85", L"bar 90", L"bar 95", L"bar 100"})
        reports.push_back(r);
    return reports;
}

std::vector<DWORD> ExpectedPlantedPauses(InfStepMode infStep) {
    std::vector<DWORD> pauses = {1000, 1000, 1000};
    // One pause of 400 ms for each bar position from 45 to 79, which is 35 of them; the range must
    // match the walk in ExpectedReports. The whole list then has 40 pauses and adds up to 21000
    // ms.
    if (infStep == INF_STEP_OWN_THREAD) pauses.insert(pauses.end(), 35, 400);
    pauses.insert(pauses.end(), {2000, 2000});
    return pauses;
}

void ReportLog::Add(const std::wstring& event) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Event and thread go in under one lock, so equal indexes in Events() and Threads() belong
    // together even when several threads report.
    m_events.push_back(event);
    m_threads.push_back(GetCurrentThreadId());
}

std::vector<std::wstring> ReportLog::Events() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events;
}

std::vector<DWORD> ReportLog::Threads() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_threads;
}

bool PumpUntil(const std::function<bool()>& done, DWORD boundMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms. done() is asked first, so a condition that already holds succeeds even
        // with a bound of 0.
        if (GetTickCount() - start >= boundMs) return false;
        // Waits 50 ms at most, so a condition set by another thread is noticed without any message
        // arriving.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        // Empties the queue before waiting again, because the wait does not wake for messages that
        // an earlier call has already seen.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

bool TextWithin(HWND window, std::wstring& text, DWORD boundMs) {
    wchar_t buffer[1024] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, boundMs, &length))
        return false;
    // Keeps the length within the 1023 characters that fit before the terminator. When the send
    // fails, text is left unchanged.
    text.assign(buffer, length < 1024 ? length : 1023);
    return true;
}

std::wstring WaitForText(HWND control, const std::wstring& expected, DWORD boundMs) {
    DWORD start = GetTickCount();
    std::wstring text;
    for (;;) {
        DWORD spent = GetTickCount() - start;
        // Each send gets only the time that is left: with a bound of 1000 ms and 900 spent, 100.
        // Text, timeout and a failed send all return the same way, so the caller compares the
        // result with what it expected; it is empty if no send was answered.
        if (spent >= boundMs || !TextWithin(control, text, boundMs - spent) || text == expected) return text;
        Sleep(20);
    }
}
