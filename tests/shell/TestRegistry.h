// Test helpers: a clean product key and Run value before and after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/RegistryStore.h"
#include "tests/common/RegTools.h"

inline void WipeProductKey() {
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY);
    HKEY run;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KT204_RUN_KEY, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        // Only this value goes, the key itself stays; the result is ignored, so a missing value is
        // no failure.
        RegDeleteValueW(run, KT204_RUN_VALUE);
        RegCloseKey(run);
    }
}

inline bool RunValue(std::wstring& out) { return CRegistryStore().ReadStringAt(KT204_RUN_KEY, KT204_RUN_VALUE, out); }

class CleanRegistryTest : public testing::Test {
protected:
    // A derived fixture must call this before it writes its own values, or the wipe takes them
    // away again.
    void SetUp() override { WipeProductKey(); }
    void TearDown() override { WipeProductKey(); }
    CRegistryStore store;
};
