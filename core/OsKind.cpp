/*
 * Turns a platform id and version numbers into two separate codes by plain comparison, with no
 * system call. The first table takes particular versions and answers OS_UNKNOWN for the rest,
 * while the second places every 9x or NT version in some family. The family is kept in one
 * process-wide variable that SetCurrentOsFamily fills and IsOsSupported tests a mask against;
 * until it is set, no mask matches.
 */
#include "OsKind.h"

int g_nOsKind = OS_UNKNOWN;

int OsKindFromVersion(unsigned platformId, unsigned major, unsigned minor) {
    if (platformId == kPlatform9x) {
        if (major != 4) return OS_UNKNOWN;
        switch (minor) {
        case 0: return OS_WIN95;
        case 10: return OS_WIN98;
        case 90: return OS_WINME;
        default: return OS_UNKNOWN;
        }
    }
    if (platformId == kPlatformNT) {
        if (major <= 4) return OS_NT4;
        if (major == 5) {
            switch (minor) {
            case 0: return OS_WIN2000;
            case 1: return OS_WINXP;
            case 2: return OS_WIN2003;
            default: return OS_UNKNOWN;
            }
        }
        if (major == 6) return OS_VISTA_AND_LATER;
    }
    return OS_UNKNOWN;
}

namespace {
OsFamily g_family = OSF_NONE;
}

OsFamily OsFamilyFromVersion(unsigned platformId, unsigned major, unsigned minor) {
    switch (platformId) {
    case kPlatformWin32s: return OSF_WIN32S;
    case kPlatform9x:
        if (major < 4 || (major == 4 && minor == 0)) return OSF_WIN95;
        if (minor < 90) return OSF_WIN98;
        return OSF_WINME;
    case kPlatformNT:
        if (major <= 4) return OSF_NT4;
        // From here only the minor number decides, whatever the major: 5.2 and 6.2 both give
        // OSF_WIN2003_AND_LATER, and 10.0 gives OSF_WIN2000.
        if (minor >= 2) return OSF_WIN2003_AND_LATER;
        if (minor == 1) return OSF_WINXP;
        return OSF_WIN2000;
    default: return OSF_NONE;
    }
}

OsFamily CurrentOsFamily() { return g_family; }
void SetCurrentOsFamily(OsFamily family) { g_family = family; }

unsigned SupportOsBit(OsFamily family) {
    switch (family) {
    case OSF_WIN95: return SUPPORT_OS_WIN95;
    case OSF_WIN98: return SUPPORT_OS_WIN98;
    case OSF_WINME: return SUPPORT_OS_WINME;
    case OSF_NT4: return SUPPORT_OS_NT4;
    case OSF_WIN2000: return SUPPORT_OS_WIN2000;
    case OSF_WINXP: return SUPPORT_OS_WINXP;
    case OSF_WIN2003_AND_LATER: return SUPPORT_OS_WIN2003_AND_LATER;
    default: return SUPPORT_OS_NONE;
    }
}

// With OSF_WINXP stored the bit is 0x100000, so 0x110000 passes and 0x10001 does not.
bool IsOsSupported(unsigned supportOs) { return (supportOs & SupportOsBit(g_family)) != 0; }
