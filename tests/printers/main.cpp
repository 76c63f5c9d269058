// Test entry: the virtual printer hardware is started once before the tests.
#include <gtest/gtest.h>

#include <windows.h>

#include "WineSupport.h"
#include "base/Resources.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Texts of the wizard's step lines come from the language module.
    if (HMODULE language = LoadLibraryW(L"Lang_KOR.dll")) base::SetResourceModule(language);
    AddVirtualHardwareEnvironment();
    return RUN_ALL_TESTS();
}
