/*
 * Sorts the running Windows into one family value and keeps it in a variable that the other
 * functions here share. Detection or the setter has to run before the support check; until then
 * the family is OSF_NONE, whose bit is 0, so no support mask matches.
 */
#include "OsFamily.h"

#include <windows.h>

namespace {
OsFamily g_family = OSF_NONE;
}

OsFamily OsFamilyFromVersion(unsigned platformId, unsigned major, unsigned minor) {
    switch (platformId) {
    case VER_PLATFORM_WIN32s:
        return OSF_WIN32S;
    case VER_PLATFORM_WIN32_WINDOWS:
        // Among the 4.x versions the minor number decides: 4.10 is Windows 98 because 10 is below
        // 90, and 4.90 is Me.
        if (major < 4 || (major == 4 && minor == 0)) return OSF_WIN95;
        if (minor < 90) return OSF_WIN98;
        return OSF_WINME;
    case VER_PLATFORM_WIN32_NT:
        if (major <= 4) return OSF_NT4;
        if (minor >= 2) return OSF_WIN2003_AND_LATER;
        if (minor == 1) return OSF_WINXP;
        return OSF_WIN2000;
    default:
        return OSF_NONE;
    }
}

void DetectOsFamily() {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    // A system that rejects the larger structure's size gets a second call with the plain size. If
    // both fail, the stored family stays as it was.
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return;
    }
    g_family = OsFamilyFromVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

OsFamily CurrentOsFamily() { return g_family; }
void SetCurrentOsFamily(OsFamily family) { g_family = family; }

// Each family has a hex digit of its own, so masks combine by OR: 0x110000 covers 2000 and XP.
unsigned SupportOsBit(OsFamily family) {
    switch (family) {
    case OSF_WIN95: return 0x1;
    case OSF_WIN98: return 0x10;
    case OSF_WINME: return 0x100;
    case OSF_NT4: return 0x1000;
    case OSF_WIN2000: return 0x10000;
    case OSF_WINXP: return 0x100000;
    case OSF_WIN2003_AND_LATER: return 0x1000000;
    default: return 0;
    }
}

bool IsOsSupported(unsigned supportOs) { return (supportOs & SupportOsBit(g_family)) != 0; }
