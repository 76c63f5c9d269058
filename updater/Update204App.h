// The update manager's application object. It has no main window: start-up
// loads its language module, checks the command line and runs the update;
// the program ends right after.
#pragma once
#include <string>

#include "base/App.h"
#include "base/Scoped.h"

class CUpdate204App : public base::CApp {
public:
    explicit CUpdate204App(std::wstring commandLine) : m_strCommandLine(std::move(commandLine)) {}

protected:
    bool InitInstance() override;
    int ExitInstance(int exitCode) override;

private:
    std::wstring m_strCommandLine;
    base::CScopedModule m_hLanguage;
    bool m_bOleReady = false;
};

// The exit code when the language module is missing.
constexpr int kNoLanguageModuleExit = -1;

// "Lang_OTHER_" + ProgramLng + ".dll" beside the running program, by full
// path; empty for a ProgramLng that is no plain language code.
std::wstring UpdateLanguageModulePath();
