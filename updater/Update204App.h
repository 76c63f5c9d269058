// The update manager's application object. It has no main window: start-up
// loads its language module, checks the command line and runs the update;
// the program ends right after.
#pragma once
#include <string>

#include "base/App.h"

class CUpdate204App : public base::CApp {
public:
    explicit CUpdate204App(std::wstring commandLine) : m_strCommandLine(std::move(commandLine)) {}

protected:
    bool InitInstance() override;
    int ExitInstance(int exitCode) override;

private:
    std::wstring m_strCommandLine;
    HINSTANCE m_hLanguage = nullptr;
    bool m_bOleReady = false;
};

// "Lang_OTHER_" + ProgramLng + ".dll".
std::wstring UpdateLanguageModuleName();
