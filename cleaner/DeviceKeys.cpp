// Step 7: the device entries that Windows keeps for the printer on USB and
// on the parallel port.
#include <windows.h>

#include "CleanerDebug.h"
#include "CleanerLogic.h"
#include "DriverRemoval.h"
#include "RemovalSupport.h"
#include "base/Scoped.h"
#include "core/OsKind.h"
#include "printers/PrinterPlatform.h"
#include "printers/PrinterSystem.h"

namespace {

// The device installer as the printer layer reaches it, with the cleaner's
// debug lines for what happens to the devices of the Other devices class.
class CReportingInstaller : public IDeviceInstaller {
public:
    explicit CReportingInstaller(IDeviceInstaller& inner) : m_inner(inner) {}

    bool HasInterfaceFunctions() override { return m_inner.HasInterfaceFunctions(); }
    HDEVINFO GetClassDevices(const GUID& deviceClass, DWORD flags) override {
        HDEVINFO set = m_inner.GetClassDevices(deviceClass, flags);
        if (set == INVALID_HANDLE_VALUE) CleanerErrorTrace(L"hDevInfo == INVALID_HANDLE_VALU");
        return set;
    }
    BOOL EnumInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                        SP_DEVICE_INTERFACE_DATA* data) override {
        return m_inner.EnumInterfaces(set, interfaceClass, index, data);
    }
    BOOL GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                            DWORD size, DWORD* required) override {
        return m_inner.GetInterfaceDetail(set, data, detail, size, required);
    }
    void DestroyList(HDEVINFO set) override { m_inner.DestroyList(set); }
    BOOL EnumDevice(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) override {
        return m_inner.EnumDevice(set, index, device);
    }
    // The buffer size comes in bytes, so 200 bytes allow at most 100 characters; the limit keeps
    // wcsnlen inside a buffer without a terminator. Hardware IDs are a list of strings, and the
    // copy ends at the first zero, so the first ID alone is remembered.
    BOOL GetHardwareId(HDEVINFO set, SP_DEVINFO_DATA* device, wchar_t* buffer, DWORD bytes) override {
        BOOL ok = m_inner.GetHardwareId(set, device, buffer, bytes);
        if (ok)
            m_strHardwareId.assign(buffer, wcsnlen(buffer, bytes / sizeof(wchar_t)));
        else
            CleanerErrorTrace(L"SetupDiGetDeviceRegistryProperty is false");
        return ok;
    }
    BOOL RemoveDevice(HDEVINFO set, SP_DEVINFO_DATA* device) override {
        BOOL ok = m_inner.RemoveDevice(set, device);
        if (ok)
            CleanerDebug(L"[DeleteOtherDevice] Delete Other Device %s \n", m_strHardwareId.c_str());
        else
            CleanerErrorTrace(L"SetupDiRemoveDevice is false");
        return ok;
    }

private:
    IDeviceInstaller& m_inner;
    // The hardware ID last read through this wrapper, kept just for the debug line of
    // RemoveDevice; a failed read leaves the earlier one in place.
    std::wstring m_strHardwareId;
};

using AddObjectAceFn = BOOL(WINAPI*)(PACL, DWORD, DWORD, DWORD, GUID*, GUID*, PSID);
using SetControlFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, SECURITY_DESCRIPTOR_CONTROL, SECURITY_DESCRIPTOR_CONTROL);

// ConfigFlags of a device instance that Windows should install again when it
// next finds the device (a value of 0 means installed).
constexpr DWORD kConfigFlagsReinstall = 1024;

// Registry functions return their error code instead of setting the last error, so it is stored
// there before CleanerErrorTrace runs.
void TraceError(LONG rc, const wchar_t* label) {
    SetLastError(static_cast<DWORD>(rc));
    CleanerErrorTrace(label);
}

}  // namespace

// A pure LPT printer skips the USB part; the other port types, the combined LPT and USB one
// included, go through it. A refused ID skips just itself, and the enum keys below are handled for
// all port types.
void RemoveDeviceKeys(const CCatalogEntry& entry) {
    if (entry.m_nPortType != PORT_TYPE_LPT) {
        for (const std::wstring& id : UsbIdList(entry.m_strVidPid)) {
            if (!AcceptCatalogValue(IsPlainName(id), L"VID_PID", id)) continue;
            DeleteUsbEnumKey(id);
            DeleteOtherDevice(id);
        }
    }
    DeletePrinterEnumKeys(entry.m_nPortType, entry.m_strPnpId, entry.m_strChksumId);
    if (IsWin98OrMe(CurrentOsFamily())) DeleteUsbClassKey(entry.m_nPortType, entry.m_strUsbClass);
}

// The 98 and Me family keeps its Enum branch directly below the machine root, 2000 and later below
// the current control set. On any other system parent stays null and nothing is deleted.
void DeleteUsbEnumKey(const std::wstring& id) {
    OsFamily family = CurrentOsFamily();
    const wchar_t* parent = nullptr;
    if (IsWin98OrMe(family))
        parent = L"Enum\\USB";
    else if (IsWin2000OrLater(family))
        parent = L"SYSTEM\\CurrentControlSet\\Enum\\USB";
    if (parent) DeleteMachineKeyTree(parent, id);
}

void DeleteOtherDevice(const std::wstring& id) {
    // The printer layer's removal of unknown devices, with our debug lines.
    PrinterPlatform platform = Platform();
    // Wraps the installer of the platform as it was before the swap; taken after
    // SetPrinterPlatform, the wrapper would forward to itself.
    CReportingInstaller reporting(*platform.pInstaller);
    PrinterPlatform reported = platform;
    reported.pInstaller = &reporting;
    // From here until the restore, Platform() hands out the reporting installer to its callers,
    // which is how RemoveUnknownDevices reaches it without knowing of it.
    SetPrinterPlatform(reported);
    int removed = 0;
    CPrinterTraceToCleaner forward;
    CPrinterSystem().RemoveUnknownDevices(id, removed);
    // The shared platform points at a local object, so it must be put back before this function
    // returns, or later callers would use a dead pointer.
    SetPrinterPlatform(platform);
}

// The 9x family loses the keys themselves, chosen by port type. On 2000 and later the keys stay
// and their instances are marked for reinstallation, on both buses whatever the port type; there a
// refused PNP_ID ends the whole step.
void DeletePrinterEnumKeys(int portType, const std::wstring& pnpId, const std::wstring& chksumId) {
    OsFamily family = CurrentOsFamily();
    if (Is9xFamily(family)) {
        // PORT_TYPE_LPT_USB makes both flags true, so such a printer goes through both deletions,
        // each with its own name check.
        const bool lpt = portType == PORT_TYPE_LPT || portType == PORT_TYPE_LPT_USB;
        const bool usb = portType == PORT_TYPE_USB || portType == PORT_TYPE_LPT_USB;
        if (lpt && AcceptCatalogValue(IsNestedName(chksumId), L"CHKSUM_ID", chksumId))
            DeleteMachineKeyTree(L"Enum\\LPTENUM", chksumId);
        if (usb && AcceptCatalogValue(IsPlainName(pnpId), L"PNP_ID", pnpId))
            DeleteMachineKeyTree(L"Enum\\USBPRINT", pnpId);
    } else if (IsWin2000OrLater(family)) {
        if (!AcceptCatalogValue(IsPlainName(pnpId), L"PNP_ID", pnpId)) return;
        MarkDevicesForReinstall(KeyBelow(L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM", pnpId, false),
                                L"RegSetValueEx-LPTENUM");
        MarkDevicesForReinstall(KeyBelow(L"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT", pnpId, false),
                                L"RegSetValueEx-USBPRINT");
    }
}

// For each instance below the key: open up its access list, change ConfigFlags, close the key, set
// the restricted list again. Only values and access lists change, never the set of subkeys, so
// counting up the index does not skip an instance.
void MarkDevicesForReinstall(const std::wstring& keyPath, const wchar_t* failureLabel) {
    if (keyPath.empty()) return;  // refused by its maker
    base::CScopedKey parent;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, parent.Receive()) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[101] = {};
        // RegEnumKeyExW replaces the length with that of the name it found, so it is set anew in
        // each round. Left at 3 after a name of three characters, it would make the next longer
        // name fail and end the loop early.
        DWORD length = 101;
        if (RegEnumKeyExW(parent.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::wstring instance = keyPath + L"\\" + name;
        // The open with KEY_ALL_ACCESS below relies on this grant to the Administrators group.
        SetEnumKeySecurity(ENUM_KEY_OPEN_UP, instance);
        base::CScopedKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, instance.c_str(), 0, KEY_ALL_ACCESS, key.Receive()) == ERROR_SUCCESS) {
            DWORD flags = 0, type = 0, size = sizeof(flags);
            // Written only when the value exists, is a whole DWORD and equals 0. A value of 1, for
            // example, stays 1, so flags that Windows has already set are not lost.
            if (RegQueryValueExW(key.Get(), L"ConfigFlags", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && size == sizeof(flags) && flags == 0) {
                DWORD reinstall = kConfigFlagsReinstall;
                LONG rc = RegSetValueExW(key.Get(), L"ConfigFlags", 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&reinstall), sizeof(reinstall));
                if (rc != ERROR_SUCCESS) TraceError(rc, failureLabel);
            }
            key.Reset();  // closed before its access list is put back
        }
        // Runs even when the key could not be opened, so that an opened-up list is not left
        // behind. It writes a fixed list, not a saved copy of the earlier one.
        SetEnumKeySecurity(ENUM_KEY_RESTORE, instance);
    }
}

// Builds an access list for the mode and replaces the key's list with it. The SIDs come first
// because their lengths decide the size of the list; then come the entries, the descriptor and, if
// all went well, the registry call. The caller gets no result, so it learns of a failure when its
// own open fails.
void SetEnumKeySecurity(int mode, const std::wstring& keyPath) {
    CleanerDebug(L"KeyName: %s\n", keyPath.c_str());
    // Every failure is traced; a descriptor that could not be built whole is
    // not applied, since a partial access list would lock the key.
    bool complete = true;
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) {
        CleanerErrorTrace(L"InitializeSecurityDescriptor");
        complete = false;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
    // Both slots start with a null SID, so the release loop at the end can visit both although
    // ENUM_KEY_OPEN_UP fills just one.
    struct Grant {
        PSID sid;
        DWORD access;
    } grants[2] = {{nullptr, 0}, {nullptr, 0}};
    int grantCount = 0;
    if (mode == ENUM_KEY_OPEN_UP) {
        // The SID is S-1-5-32-544, the local Administrators group, which has the same value in
        // every language of Windows.
        if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                      0, 0, &grants[0].sid))
            grants[0].sid = nullptr;
        grants[0].access = KEY_ALL_ACCESS;
        grantCount = 1;
    } else {
        // Everyone is S-1-1-0 and the system account below is S-1-5-18.
        if (!AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &grants[0].sid))
            grants[0].sid = nullptr;
        grants[0].access = KEY_READ;
        if (!AllocateAndInitializeSid(&ntAuthority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &grants[1].sid))
            grants[1].sid = nullptr;
        grants[1].access = KEY_ALL_ACCESS;
        grantCount = 2;
    }
    // Room for the header and one object entry per SID. For the Administrators group this gives 8
    // + 48 + 16 = 72 bytes; the entry size already counts the first four bytes of the SID, so the
    // sum is slightly more than needed.
    DWORD aclSize = sizeof(ACL);
    for (int i = 0; i < grantCount; ++i) {
        if (!grants[i].sid) {
            CleanerErrorTrace(L"AllocateAndInitailzeSid");
            complete = false;
            continue;
        }
        aclSize += sizeof(ACCESS_ALLOWED_OBJECT_ACE) + GetLengthSid(grants[i].sid);
    }
    PACL acl = static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, aclSize));
    if (!acl) {
        CleanerErrorTrace(L"HeapAlloc");
        complete = false;
    } else if (!InitializeAcl(acl, aclSize, ACL_REVISION_DS)) {
        CleanerErrorTrace(L"InitializeAcl");
        complete = false;
    }

    // The object-entry and the control functions are looked up at run time.
    IModuleLoader& modules = *Platform().pModules;
    // The module stays loaded until the end of the function, because both function pointers lead
    // into it. If the short name fails, the full path in the system folder is tried.
    HMODULE advapi = modules.Load(L"advapi32.dll");
    if (!advapi) {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        advapi = modules.Load((std::wstring(system) + L"\\advapi32.dll").c_str());
    }
    auto addObjectAce = advapi ? reinterpret_cast<AddObjectAceFn>(
                                     reinterpret_cast<void*>(modules.Find(advapi, "AddAccessAllowedObjectAce")))
                               : nullptr;
    auto setControl = advapi ? reinterpret_cast<SetControlFn>(
                                   reinterpret_cast<void*>(modules.Find(advapi, "SetSecurityDescriptorControl")))
                             : nullptr;
    // The entries can be inherited by subkeys in both modes. The restored ones are also marked as
    // inherited, to go with the SE_DACL_AUTO_INHERITED bit set below.
    const DWORD aceFlags = mode == ENUM_KEY_OPEN_UP ? CONTAINER_INHERIT_ACE : (CONTAINER_INHERIT_ACE | INHERITED_ACE);
    for (int i = 0; i < grantCount; ++i) {
        if (!grants[i].sid || !acl) continue;
        if (!addObjectAce) SetLastError(ERROR_PROC_NOT_FOUND);
        // Object entries need ACL_REVISION_DS, here as in InitializeAcl. With both GUIDs null the
        // entry applies to the key as a whole. The SID is copied into the list.
        if (!addObjectAce ||
            !addObjectAce(acl, ACL_REVISION_DS, aceFlags, grants[i].access, nullptr, nullptr, grants[i].sid)) {
            CleanerErrorTrace(L"AddAccessAllowedObjectAce");
            complete = false;
        }
    }
    // The descriptor keeps a pointer to acl, not a copy, so the list must live until
    // RegSetKeySecurity has run. A null list marked as present would grant everyone full access; a
    // failed HeapAlloc has already cleared complete, so that descriptor is never applied.
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
        CleanerErrorTrace(L"SetSecurityDescriptorDacl");
        complete = false;
    }
    if (mode == ENUM_KEY_RESTORE) {
        if (!setControl) SetLastError(ERROR_PROC_NOT_FOUND);
        if (!setControl || !setControl(&descriptor, SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERITED)) {
            CleanerErrorTrace(L"SetSecurityDescriptorControl");
            complete = false;
        }
    }

    if (complete) {
        HKEY key;
        // WRITE_DAC is enough to replace the access list; asking for more could fail on a key that
        // is still restricted.
        LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, WRITE_DAC, &key);
        if (rc != ERROR_SUCCESS) {
            TraceError(rc, L"RegOpenKeyEx");
        } else {
            // DACL_SECURITY_INFORMATION limits the change to the access list; the key's owner and
            // group stay, although the descriptor has none.
            rc = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
            if (rc != ERROR_SUCCESS) TraceError(rc, L"RegSetKeySecurity");
            rc = RegCloseKey(key);
            if (rc != ERROR_SUCCESS) TraceError(rc, L"RegCloseKey");
        }
    }
    if (acl && !HeapFree(GetProcessHeap(), 0, acl)) CleanerErrorTrace(L"HeapFree");
    for (Grant& grant : grants)
        if (grant.sid) FreeSid(grant.sid);
    if (advapi) modules.Free(advapi);
}

// A parallel-port printer or a catalog entry without a class has no key here; the other port
// types, the combined one included, go on to the name check.
void DeleteUsbClassKey(int portType, const std::wstring& usbClass) {
    if (portType == PORT_TYPE_LPT || IsNotFound(usbClass)) return;
    if (!AcceptCatalogValue(IsNestedName(usbClass), L"USB_CLASS", usbClass)) return;
    DeleteMachineKeyTree(L"SYSTEM\\CurrentControlSet\\Services\\Class", usbClass);
}
