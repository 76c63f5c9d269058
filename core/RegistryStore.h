// The settings store: values under the product key of HKEY_LOCAL_MACHINE.
#pragma once
#include <windows.h>

#include <string>

// Product key of every setting and work-state value.
#define KT204_PRODUCT_KEY L"SOFTWARE\\Varnelo\\KT204"
#define KT204_RUN_KEY L"software\\Microsoft\\Windows\\CurrentVersion\\Run"
#define KT204_RUN_VALUE L"Varnelo Printer 204"

class CRegistryStore {
public:
    // Values under the product key. Reads leave the out argument untouched on failure.
    bool ReadString(const wchar_t* name, std::wstring& out) const;
    bool ReadNumber(const wchar_t* name, DWORD& out) const;
    bool WriteString(const wchar_t* name, const std::wstring& text) const;
    bool WriteNumber(const wchar_t* name, DWORD value) const;

    // Any sub key of HKEY_LOCAL_MACHINE.
    bool ReadStringAt(const wchar_t* subKey, const wchar_t* name, std::wstring& out) const;
    bool WriteStringAt(const wchar_t* subKey, const wchar_t* name, const std::wstring& text) const;

    // Opens (creating if needed) root\subKey and deletes the value.
    void DeleteValue(HKEY root, const wchar_t* subKey, const wchar_t* name) const;

    // Writes the start-with-Windows entry: the program's command under the Run key.
    bool AutoStartOn() const;
    // The command that entry holds: Program Files folder +
    // "Varnelo\KT204\KT204.exe" in double quotes.
    static bool AutoStartPath(std::wstring& out);
};
