// Test entry for programs whose code shows texts: they come from the Korean
// language module beside the tests, as they do for the main program.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "base/Resources.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    HMODULE language = LoadLibraryW(L"Lang_KOR.dll");
    if (!language) {
        std::fprintf(stderr, "Lang_KOR.dll not found beside the tests\n");
        return 2;
    }
    base::SetResourceModule(language);
    return RUN_ALL_TESTS();
}
