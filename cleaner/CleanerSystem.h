// What the cleaner asks of Windows beyond files, the registry, the spooler
// and the device installer: starting the hidden uninstallers and the
// restart. Tests put a recorder in place of the Win32 form. The cleaner's
// pauses go through the printer layer's clock (Platform().pClock).
#pragma once
#include <windows.h>

#include <string>

class ICleanerSystem {
public:
    virtual ~ICleanerSystem() = default;
    // Starts a command line with a hidden window and does not wait for it.
    virtual bool RunHidden(const std::wstring& commandLine) = 0;
    // ExitWindowsEx with the flags (the restart request).
    virtual bool RequestRestart(UINT flags) = 0;
};

class CWin32CleanerSystem : public ICleanerSystem {
public:
    bool RunHidden(const std::wstring& commandLine) override;
    bool RequestRestart(UINT flags) override;
};

ICleanerSystem& CleanerSystem();
// Replaces the cleaner's system door (nullptr: the Win32 one); returns the previous one.
ICleanerSystem* SetCleanerSystem(ICleanerSystem* system);

// The pause of the removal steps, through the printer layer's clock.
void CleanerSleep(DWORD ms);
