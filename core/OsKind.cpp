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
