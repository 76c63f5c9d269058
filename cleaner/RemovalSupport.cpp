/*
 * Groundwork that the removal steps share: checks on catalog values, deletion of registry trees
 * and files, spooler lists, and the rerouting of the printer layer's trace. The registry functions
 * put the result code of an attempted deletion into the thread's last error, where a caller can
 * read the reason for a failure.
 */
#include "RemovalSupport.h"

#include <winspool.h>

#include "CleanerDebug.h"
#include "PrinterCatalog.h"
#include "base/Scoped.h"
#include "printers/PrinterPlatform.h"
#include "printers/PrinterTrace.h"

bool IsNotFound(const std::wstring& value) { return value == CATALOG_NOT_FOUND; }

bool AcceptCatalogValue(bool shapeOk, const wchar_t* key, const std::wstring& value) {
    if (!shapeOk)
        CleanerDebug(L"Refused catalog value %s=\"%s\": it would reach outside its folder or key\n", key,
                     value.c_str());
    return shapeOk;
}

bool DeleteKeyTree(HKEY parent, const std::wstring& name) {
    if (name.empty()) return false;  // an empty name would be the parent itself
    base::CScopedKey key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.Receive()) == ERROR_SUCCESS) {
        wchar_t child[256];
        // Index 0 is asked for in each round, because a deleted subkey moves the others down and a
        // rising index would skip some. A child that cannot be deleted ends the loop; otherwise it
        // would come back without end.
        for (;;) {
            // The call overwrites length with the length of the name, so it is set again to the
            // full buffer size each round.
            DWORD length = 256;
            if (RegEnumKeyExW(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (!DeleteKeyTree(key.Get(), child)) break;
        }
        key.Reset();  // a key still open cannot go
    }
    // RegDeleteKeyW returns its error code and does not set the last error, so the code is stored
    // by hand. The deletion is tried even when the key could not be opened above.
    LONG rc = RegDeleteKeyW(parent, name.c_str());
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

bool DeleteMachineKeyTree(const wchar_t* parentPath, const std::wstring& name) {
    base::CScopedKey parent;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, parentPath, 0, KEY_ALL_ACCESS, parent.Receive());
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    bool deleted = DeleteKeyTree(parent.Get(), name);
    // The code is kept across the closing of the parent key, which could change the last error.
    DWORD error = GetLastError();
    parent.Reset();
    SetLastError(error);
    return deleted;
}

bool DeleteNormalFile(const std::wstring& path) {
    // A read-only file could not be deleted otherwise. The result is ignored, since the deletion
    // alone decides the outcome.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != FALSE;
}

bool ReadPrinters2(std::vector<BYTE>& buffer, DWORD& count) {
    ISpooler& spooler = *Platform().pSpooler;
    DWORD needed = 0;
    count = 0;
    spooler.EnumPrinters(PRINTER_ENUM_LOCAL, 2, nullptr, 0, &needed, &count);
    // The buffer gets at least one byte, so its data pointer is usable even for an empty list. The
    // strings of the entries lie in this same buffer, so it has to outlive any use of them. A list
    // that grows between the two calls makes the second one fail, and the result is then false.
    buffer.assign(needed ? needed : 1, 0);
    return spooler.EnumPrinters(PRINTER_ENUM_LOCAL, 2, needed ? buffer.data() : nullptr, needed, &needed, &count) !=
           FALSE;
}

bool ReadDrivers3(std::vector<BYTE>& buffer, DWORD& count) {
    ISpooler& spooler = *Platform().pSpooler;
    DWORD needed = 0;
    count = 0;
    spooler.EnumDrivers(3, nullptr, 0, &needed, &count);
    buffer.assign(needed ? needed : 1, 0);
    return spooler.EnumDrivers(3, needed ? buffer.data() : nullptr, needed, &needed, &count) != FALSE;
}

namespace {
DWORD WriteTrace(const wchar_t* label) { return CleanerErrorTrace(label); }
}  // namespace

// The former writer is remembered and put back by the destructor, so nested objects have to end in
// reverse order.
CPrinterTraceToCleaner::CPrinterTraceToCleaner() : m_previous(SetPrinterTraceWriter(&WriteTrace)) {}
CPrinterTraceToCleaner::~CPrinterTraceToCleaner() { SetPrinterTraceWriter(m_previous); }
