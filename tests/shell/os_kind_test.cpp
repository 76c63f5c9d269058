#include <gtest/gtest.h>

#include "core/OsKind.h"
#include "core/SystemUtil.h"

struct VersionCase {
    unsigned platform, major, minor;
    int kind;
};

TEST(OsKind, CodeForEveryPlatformAndVersion) {
    const VersionCase cases[] = {
        {kPlatform9x, 4, 0, OS_WIN95},   {kPlatform9x, 4, 10, OS_WIN98},
        {kPlatform9x, 4, 90, OS_WINME},  {kPlatform9x, 4, 3, OS_UNKNOWN},
        {kPlatform9x, 5, 0, OS_UNKNOWN}, {kPlatformNT, 3, 51, OS_NT4},
        {kPlatformNT, 4, 0, OS_NT4},     {kPlatformNT, 5, 0, OS_WIN2000},
        {kPlatformNT, 5, 1, OS_WINXP},   {kPlatformNT, 5, 2, OS_WIN2003},
        {kPlatformNT, 5, 3, OS_UNKNOWN}, {kPlatformNT, 6, 0, OS_VISTA_AND_LATER},
        {kPlatformNT, 6, 2, OS_VISTA_AND_LATER}, {kPlatformNT, 10, 0, OS_UNKNOWN},
        {0, 3, 10, OS_UNKNOWN},          {3, 6, 0, OS_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, OsKindFromVersion(c.platform, c.major, c.minor))
            << "platform " << c.platform << " version " << c.major << "." << c.minor;
}

TEST(OsKind, FamilyPredicates) {
    // Server 2003 and later do not count as the NT family of the printer layer.
    const bool nt[] = {false, false, false, false, true, true, true, false, false};
    const bool usb[] = {true, false, true, true, false, true, true, true, true};
    for (int kind = 0; kind <= 8; ++kind) {
        EXPECT_EQ(nt[kind], IsNtFamily(kind)) << kind;
        EXPECT_EQ(usb[kind], IsUsbCapable(kind)) << kind;
    }
}

TEST(OsKind, PatchText) {
    EXPECT_EQ(L"Service Pack 3", CSystemUtil::PatchText(5, 1, L"Service Pack 3"));
    EXPECT_EQ(L"", CSystemUtil::PatchText(6, 2, L""));
    EXPECT_EQ(L"version 4.10 A", CSystemUtil::PatchText(4, 10, L"A"));
    EXPECT_EQ(L"version 4.0 Service Pack 6", CSystemUtil::PatchText(4, 0, L"Service Pack 6"));
}
