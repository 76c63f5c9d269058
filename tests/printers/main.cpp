// Test entry: the virtual printer hardware is started once before the tests.
#include <gtest/gtest.h>

#include "WineSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    AddVirtualHardwareEnvironment();
    return RUN_ALL_TESTS();
}
