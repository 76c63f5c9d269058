/*
 * Checks two separate ways of sorting a Windows version by platform, major and minor number: the
 * OS_ kinds with their NT and USB predicates, and the OSF_ families with their SUPPORT_OS bits.
 * The two disagree for some inputs, for example NT 10.0 is OS_UNKNOWN as a kind but OSF_WIN2000 as
 * a family, so one result cannot stand in for the other. The support test also changes the
 * process-wide current family and has to put it back.
 */
#include <gtest/gtest.h>

#include "core/OsKind.h"
#include "core/SystemUtil.h"

struct VersionCase {
    unsigned platform, major, minor;
    int kind;
};

TEST(OsKind, CodeForEveryPlatformAndVersion) {
    // On 9x the minor number must match exactly, so 4.3 is unknown although it lies between 4.0
    // and 4.10. NT 3.51 shares the kind of 4.0.
    const VersionCase cases[] = {
        {kPlatform9x, 4, 0, OS_WIN95},
        {kPlatform9x, 4, 10, OS_WIN98},
        {kPlatform9x, 4, 90, OS_WINME},
        {kPlatform9x, 4, 3, OS_UNKNOWN},
        {kPlatform9x, 5, 0, OS_UNKNOWN},
        {kPlatformNT, 3, 51, OS_NT4},
        {kPlatformNT, 4, 0, OS_NT4},
        {kPlatformNT, 5, 0, OS_WIN2000},
        {kPlatformNT, 5, 1, OS_WINXP},
        {kPlatformNT, 5, 2, OS_WIN2003},
        {kPlatformNT, 5, 3, OS_UNKNOWN},
        {kPlatformNT, 6, 0, OS_VISTA_AND_LATER},
        {kPlatformNT, 6, 2, OS_VISTA_AND_LATER},
        {kPlatformNT, 10, 0, OS_UNKNOWN},
        {0, 3, 10, OS_UNKNOWN},
        {3, 6, 0, OS_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, OsKindFromVersion(c.platform, c.major, c.minor))
            << "platform " << c.platform << " version " << c.major << "." << c.minor;
}

TEST(OsKind, FamilyPredicates) {
    // Server 2003 and later do not count as the NT family of the printer layer.
    const bool nt[] = {false, false, false, false, true, true, true, false, false};
    // Both arrays are indexed by the numeric kind, so renumbering the OS_ constants shifts their
    // meaning. Kinds 7 and 8 are USB capable without being in the NT family.
    const bool usb[] = {true, false, true, true, false, true, true, true, true};
    for (int kind = 0; kind <= 8; ++kind) {
        EXPECT_EQ(nt[kind], IsNtFamily(kind)) << kind;
        EXPECT_EQ(usb[kind], IsUsbCapable(kind)) << kind;
    }
}

// The cleaner's families: every version has one, and each family its SUPPORT_OS bit.
TEST(OsFamilyTable, EveryVersion) {
    // Here 9x minors are ranges: 4.89 is still Windows 98 and 4.90 starts ME. From NT 5 on the
    // minor alone decides, so 6.1 lands with 5.1.
    struct {
        unsigned platform, major, minor;
        OsFamily family;
    } cases[] = {
        {kPlatformWin32s, 3, 10, OSF_WIN32S},
        {kPlatform9x, 4, 0, OSF_WIN95},
        {kPlatform9x, 3, 95, OSF_WIN95},
        {kPlatform9x, 4, 10, OSF_WIN98},
        {kPlatform9x, 4, 89, OSF_WIN98},
        {kPlatform9x, 4, 90, OSF_WINME},
        {kPlatformNT, 3, 51, OSF_NT4},
        {kPlatformNT, 4, 0, OSF_NT4},
        {kPlatformNT, 5, 0, OSF_WIN2000},
        {kPlatformNT, 5, 1, OSF_WINXP},
        {kPlatformNT, 5, 2, OSF_WIN2003_AND_LATER},
        {kPlatformNT, 6, 0, OSF_WIN2000},
        {kPlatformNT, 6, 1, OSF_WINXP},
        {kPlatformNT, 6, 2, OSF_WIN2003_AND_LATER},
        {kPlatformNT, 10, 0, OSF_WIN2000},
        {3, 6, 0, OSF_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.family, OsFamilyFromVersion(c.platform, c.major, c.minor))
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(OsFamilyTable, SupportBits) {
    // Indexed by family. Each supported family has its own hex digit; the first two entries have
    // no bit and fail even a mask of all ones.
    const unsigned bits[] = {0, 0, 0x1, 0x10, 0x100, 0x1000, 0x10000, 0x100000, 0x1000000};
    // The checks below are EXPECTs, which do not leave the test, so the restore at the end is
    // reached after a failed one too.
    OsFamily saved = CurrentOsFamily();
    for (int f = OSF_NONE; f <= OSF_WIN2003_AND_LATER; ++f) {
        SetCurrentOsFamily(static_cast<OsFamily>(f));
        EXPECT_EQ(bits[f], SupportOsBit(static_cast<OsFamily>(f)));
        EXPECT_EQ(bits[f] != 0, IsOsSupported(0xFFFFFFFF)) << f;
    }
    SetCurrentOsFamily(OSF_WIN98);
    EXPECT_TRUE(IsOsSupported(16)) << "SUPPORT_OS=16 allows Windows 98";
    for (OsFamily other : {OSF_WIN95, OSF_WINME, OSF_NT4, OSF_WIN2000, OSF_WINXP, OSF_WIN2003_AND_LATER}) {
        SetCurrentOsFamily(other);
        EXPECT_FALSE(IsOsSupported(16)) << other;
    }
    SetCurrentOsFamily(saved);
}

TEST(OsKind, PatchText) {
    // Versions 5.1 and 6.2 return the service pack text alone, while 4.x gets its version number
    // in front.
    EXPECT_EQ(L"Service Pack 3", CSystemUtil::PatchText(5, 1, L"Service Pack 3"));
    EXPECT_EQ(L"", CSystemUtil::PatchText(6, 2, L""));
    EXPECT_EQ(L"version 4.10 A", CSystemUtil::PatchText(4, 10, L"A"));
    EXPECT_EQ(L"version 4.0 Service Pack 6", CSystemUtil::PatchText(4, 0, L"Service Pack 6"));
}
