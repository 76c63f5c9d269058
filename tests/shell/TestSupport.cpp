#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/common/RegTools.h"

namespace {

// The frame looks for the Flash player's version key at its start and opens
// the player's install page in a browser when it is missing. The frames these
// tests make find the key: it is planted for the run when the prefix lacks it.
class FlashVersionKey : public testing::Environment {
public:
    void SetUp() override {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            m_bClassPlanted = false;
        } else {
            m_bClassPlanted = true;
        }
        std::wstring version = std::wstring(kClassKey) + L"\\Version";
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, version.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return;
        }
        m_bVersionPlanted = regtools::SetString(HKEY_LOCAL_MACHINE, version.c_str(), nullptr, L"1.0");
    }
    void TearDown() override {
        if (!m_bVersionPlanted) return;
        std::wstring version = std::wstring(kClassKey) + L"\\Version";
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, m_bClassPlanted ? kClassKey : version.c_str());
    }

private:
    static constexpr const wchar_t* kClassKey = L"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
    bool m_bClassPlanted = false;
    bool m_bVersionPlanted = false;
};

testing::Environment* const g_flashVersionKey = testing::AddGlobalTestEnvironment(new FlashVersionKey);

}  // namespace

MessageCounter::MessageCounter() {
    RegisterClass(L"KT204 test counter");
    Create(L"KT204 test counter", L"", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr);
}

LRESULT MessageCounter::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP + 7) {
        ++m_count;
        return 0;
    }
    return Default(msg, wParam, lParam);
}
