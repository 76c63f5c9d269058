// Test entry: the update manager's texts come from its language module
// beside the tests, as they do for Update204.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/Resources.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    HMODULE language = LoadLibraryExW(L"Lang_OTHER_KOR.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!language) {
        std::fprintf(stderr, "Lang_OTHER_KOR.dll not found beside the tests\n");
        return 2;
    }
    base::SetResourceModule(language);
    return RUN_ALL_TESTS();
}
