// Which Windows the cleaner runs on: exactly one flag after DetectOsFamily.
#pragma once

enum OsFamily {
    OSF_NONE = 0,
    OSF_WIN32S,
    OSF_WIN95,
    OSF_WIN98,
    OSF_WINME,
    OSF_NT4,
    OSF_WIN2000,
    OSF_WINXP,
    OSF_WIN2003_AND_LATER,
};

// The family for a platform and version (platform ids: 0 Win32s, 1 9x, 2 NT).
OsFamily OsFamilyFromVersion(unsigned platformId, unsigned major, unsigned minor);

void DetectOsFamily();
OsFamily CurrentOsFamily();
void SetCurrentOsFamily(OsFamily family);  // for tests

inline bool Is9xFamily(OsFamily f) { return f == OSF_WIN95 || f == OSF_WIN98 || f == OSF_WINME; }
inline bool IsNtFamilyCleaner(OsFamily f) { return f >= OSF_NT4 && f <= OSF_WIN2003_AND_LATER; }
// 2000, XP, 2003 and later; Windows 98 and Me.
inline bool IsWin2000OrLater(OsFamily f) { return f >= OSF_WIN2000 && f <= OSF_WIN2003_AND_LATER; }
inline bool IsWin98OrMe(OsFamily f) { return f == OSF_WIN98 || f == OSF_WINME; }

// The SUPPORT_OS bit of a family (0 for none and Win32s).
unsigned SupportOsBit(OsFamily family);
// True when the running system's bit is set in the value.
bool IsOsSupported(unsigned supportOs);
