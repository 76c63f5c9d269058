// Windows version codes of both programs, from one reading of the running
// version (OsVersion.h): the main program's kinds and the cleaner's families.
// The two tables differ on purpose and each program keeps its own. No Windows
// header here: the rules are plain logic.
#pragma once

// Platform ids as the version query reports them.
constexpr unsigned kPlatformWin32s = 0;  // VER_PLATFORM_WIN32s
constexpr unsigned kPlatform9x = 1;      // VER_PLATFORM_WIN32_WINDOWS
constexpr unsigned kPlatformNT = 2;      // VER_PLATFORM_WIN32_NT

// ---- the main program's kinds ---------------------------------------------------------

enum OsKindCode {
    OS_UNKNOWN = 0,
    OS_WIN95 = 1,
    OS_WIN98 = 2,
    OS_WINME = 3,
    OS_NT4 = 4,
    OS_WIN2000 = 5,
    OS_WINXP = 6,
    OS_WIN2003 = 7,
    OS_VISTA_AND_LATER = 8,
};

// The code for a platform and version, or OS_UNKNOWN when there is none.
int OsKindFromVersion(unsigned platformId, unsigned major, unsigned minor);

// NT family as the printer layer counts it: codes 4, 5 and 6 only.
inline bool IsNtFamily(int kind) { return kind >= OS_NT4 && kind <= OS_WINXP; }
// Every code except Windows 95 and NT 4 can talk to USB printers.
inline bool IsUsbCapable(int kind) { return kind != OS_WIN95 && kind != OS_NT4; }

// Process-wide values set once while the frame is created.
extern int g_nOsKind;

// ---- the cleaner's families -----------------------------------------------------------

// Which Windows the cleaner runs on: exactly one family after DetectOsFamily.
// Every version has a family: 6.0 counts as 2000 and 6.1 as XP.
enum OsFamily {
    OSF_NONE = 0,
    OSF_WIN32S = 1,
    OSF_WIN95 = 2,
    OSF_WIN98 = 3,
    OSF_WINME = 4,
    OSF_NT4 = 5,
    OSF_WIN2000 = 6,
    OSF_WINXP = 7,
    OSF_WIN2003_AND_LATER = 8,
};

// The family for a platform and version.
OsFamily OsFamilyFromVersion(unsigned platformId, unsigned major, unsigned minor);

// Reads the running version and sets the process-wide family; leaves it as
// it was when the version cannot be read.
void DetectOsFamily();
OsFamily CurrentOsFamily();
void SetCurrentOsFamily(OsFamily family);  // for tests

inline bool Is9xFamily(OsFamily f) { return f == OSF_WIN95 || f == OSF_WIN98 || f == OSF_WINME; }
inline bool IsNtFamilyCleaner(OsFamily f) { return f >= OSF_NT4 && f <= OSF_WIN2003_AND_LATER; }
// 2000, XP, 2003 and later; Windows 98 and Me.
inline bool IsWin2000OrLater(OsFamily f) { return f >= OSF_WIN2000 && f <= OSF_WIN2003_AND_LATER; }
inline bool IsWin98OrMe(OsFamily f) { return f == OSF_WIN98 || f == OSF_WINME; }

// The bits of a printer catalog entry's SUPPORT_OS value, one per family.
enum SupportOsBits : unsigned {
    SUPPORT_OS_NONE = 0,
    SUPPORT_OS_WIN95 = 0x1,
    SUPPORT_OS_WIN98 = 0x10,
    SUPPORT_OS_WINME = 0x100,
    SUPPORT_OS_NT4 = 0x1000,
    SUPPORT_OS_WIN2000 = 0x10000,
    SUPPORT_OS_WINXP = 0x100000,
    SUPPORT_OS_WIN2003_AND_LATER = 0x1000000,
};

// The SUPPORT_OS bit of a family (none for OSF_NONE and Win32s).
unsigned SupportOsBit(OsFamily family);
// True when the running family's bit is set in the value.
bool IsOsSupported(unsigned supportOs);
