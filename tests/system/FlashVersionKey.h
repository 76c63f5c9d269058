// KT204 looks for the Flash player's version key at its start and opens the
// player's install page in a browser when it is missing. A test that starts
// the program plants the key for its run when the prefix lacks it.
#pragma once
#include <windows.h>

#include <string>

#include "tests/common/RegTools.h"

class ScopedFlashVersionKey {
public:
    ScopedFlashVersionKey() {
        m_bClassPlanted = !Exists(kClassKey);
        if (!Exists(VersionKey().c_str()))
            m_bVersionPlanted = regtools::SetString(HKEY_LOCAL_MACHINE, VersionKey().c_str(), nullptr, L"1.0");
    }
    ~ScopedFlashVersionKey() {
        if (m_bVersionPlanted)
            regtools::DeleteTree(HKEY_LOCAL_MACHINE, m_bClassPlanted ? kClassKey : VersionKey().c_str());
    }
    ScopedFlashVersionKey(const ScopedFlashVersionKey&) = delete;
    ScopedFlashVersionKey& operator=(const ScopedFlashVersionKey&) = delete;

private:
    static constexpr const wchar_t* kClassKey = L"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
    static std::wstring VersionKey() { return std::wstring(kClassKey) + L"\\Version"; }
    static bool Exists(const wchar_t* subKey) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    bool m_bClassPlanted = false;
    bool m_bVersionPlanted = false;
};
