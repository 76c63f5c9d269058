// Helpers shared by the removal steps (not part of the steps themselves).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// "Not Found": the catalog names nothing for this key.
bool IsNotFound(const std::wstring& value);

// Writes the refusal line for a catalog value that failed its shape check
// and returns false; returns true for a value that passed.
bool AcceptCatalogValue(bool shapeOk, const wchar_t* key, const std::wstring& value);

// Deletes the key `name` below the open key `parent` with every key below it.
bool DeleteKeyTree(HKEY parent, const std::wstring& name);
// The same below a key of HKEY_LOCAL_MACHINE given by its path.
bool DeleteMachineKeyTree(const wchar_t* parentPath, const std::wstring& name);

// Sets normal attributes, then deletes.
bool DeleteNormalFile(const std::wstring& path);

// Spooler lists of the printer layer's spooler door (size query, then the
// list); false when the list cannot be read.
bool ReadPrinters2(std::vector<BYTE>& buffer, DWORD& count);
bool ReadDrivers3(std::vector<BYTE>& buffer, DWORD& count);

// While it lives, the labels that the printer layer hands to its error trace
// are written as the cleaner's error traces, and only so: the cleaner's
// debug output carries no line of the main program's own trace.
class CPrinterTraceToCleaner {
public:
    CPrinterTraceToCleaner();
    ~CPrinterTraceToCleaner();
    CPrinterTraceToCleaner(const CPrinterTraceToCleaner&) = delete;
    CPrinterTraceToCleaner& operator=(const CPrinterTraceToCleaner&) = delete;

private:
    DWORD (*m_previous)(const wchar_t*);
};
