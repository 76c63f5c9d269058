// Windows version codes used across the program. No Windows header here: the
// rules are plain logic.
#pragma once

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

// Platform ids as the version query reports them.
constexpr unsigned kPlatform9x = 1;  // VER_PLATFORM_WIN32_WINDOWS
constexpr unsigned kPlatformNT = 2;  // VER_PLATFORM_WIN32_NT

// The code for a platform and version, or OS_UNKNOWN when there is none.
int OsKindFromVersion(unsigned platformId, unsigned major, unsigned minor);

// NT family as the printer layer counts it: codes 4, 5 and 6 only.
inline bool IsNtFamily(int kind) { return kind >= OS_NT4 && kind <= OS_WINXP; }
// Every code except Windows 95 and NT 4 can talk to USB printers.
inline bool IsUsbCapable(int kind) { return kind != OS_WIN95 && kind != OS_NT4; }

// Process-wide values set once while the frame is created.
extern int g_nOsKind;
