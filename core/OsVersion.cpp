/*
 * Reads the running Windows version and, through DetectOsFamily, stores the family derived from it
 * for the whole process.
 */
#include "OsVersion.h"

#include <windows.h>

#include "OsKind.h"

bool ReadOsVersion(OsVersion& version) {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
        // The size field tells the call which structure it was given. The basic structure is the
        // leading part of the extended one, so the same buffer serves.
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
    }
    version.platformId = info.dwPlatformId;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.servicePack = info.szCSDVersion;
    return true;
}

void DetectOsFamily() {
    OsVersion version;
    if (ReadOsVersion(version))
        SetCurrentOsFamily(OsFamilyFromVersion(version.platformId, version.major, version.minor));
}
