// Setup utilities shared by the installer and the update manager: Windows
// folders, ending the running main program, shell shortcuts and settings.
// The archive extraction is in SetupExtract.h.
#pragma once
#include <windows.h>

#include <string>

#include "SetupExtract.h"

// Where the installer registers the program for removal.
#define KT204_UNINSTALL_KEY L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KT204"

// Folder kinds: 1 Windows (no closing separator), 2 system, 3 temporary (as
// the system gives it), 4 Program Files, 5 start-menu programs, 6 desktop
// (each with a closing separator). 1 on success; 0 when the kind is unknown
// or the folder cannot be read, the output then unchanged.
int GetSpecialFolder(int kind, std::wstring& folder);

// Ends the program owning a top-level window of this class name (or, when
// none has it, of this title), then sweeps dead icons out of the
// notification area. 1 once that program has ended; 0 when no window has the
// name, when the window is the calling program's own, or when its program
// cannot be ended.
int CloseProgramWindow(const wchar_t* name);
// Passes the mouse over the notification area's icons in 8-pixel steps, so
// that icons whose program has ended disappear.
void SweepTrayIcons();

// Saves a shell link at link + ".lnk" pointing at target. 1 when saved.
int CreateShortcut(const std::wstring& target, const std::wstring& link, const std::wstring& description);

// Values under a key of HKEY_LOCAL_MACHINE, created when missing. 1 on success.
int WriteSettingString(const wchar_t* key, const wchar_t* name, const std::wstring& value);
int WriteSettingDword(const wchar_t* key, const wchar_t* name, DWORD value);
// A string of the product's settings key (at most 256 characters). 1 on success.
int ReadSettingString(const wchar_t* name, std::wstring& value);

// Replaceable steps, for tests.
struct CSetupSeams {
    static void (*s_sweepTrayIcons)();  // what CloseProgramWindow sweeps with
    static void (*s_pause)(DWORD ms);   // the wait after each mouse move
};

// The window the sweep passes over, below the taskbar: its "TrayNotifyWnd"
// child's "ToolbarWindow32" (directly or inside the "SysPager" that Windows
// XP puts between them), or "TrayNotifyWnd" itself; null without it.
HWND FindTrayIconArea(HWND taskbar);
// The mouse moves over one window's client area, 8 pixels apart.
void SweepWindow(HWND area);
