// The update manager's work: refresh the program group, end the main
// program, fetch the program and language archives, install them once their
// programs have passed the signature check, record the work state and start
// the main program again.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "TrustCheck.h"
#include "base/Prompt.h"
#include "service/WebService.h"
#include "setup/InstallPaths.h"
#include "updater/lang/UpdateResource.h"

// What the update manager reaches outside itself; tests replace parts.
struct UpdateSeams {
    base::IUserPrompt* prompt = nullptr;  // message boxes
    ITransport* transport = nullptr;      // with probe: the web service's transfers
    IProbe* probe = nullptr;
    ITrustCheck* trust = nullptr;                       // the signature check
    std::function<INT_PTR(const std::wstring&)> start;  // starts a program; the shell's result (ProgramStarted)
    const CInstallPaths* paths = nullptr;               // the installation's folders
    std::function<void(const std::wstring&)> trace;     // the diagnostic log (the debugger output)
};

class CUpdateManager {
public:
    explicit CUpdateManager(const UpdateSeams& seams = UpdateSeams());
    ~CUpdateManager();

    // The whole update for the version named on the command line.
    void Run(const std::wstring& version);
    // The program group and its two shortcuts; failures are not reported.
    void RefreshProgramGroup();

    const CInstallPaths& Paths() const { return m_paths; }

private:
    void InstallArchives(const std::wstring& programArchive, const std::wstring& languageArchive);
    void Show(const std::wstring& text);
    void ShowText(UINT id);
    bool StartProgram(const std::wstring& path);
    void Trace(const std::wstring& text);

    CInstallPaths m_paths;
    std::wstring m_strTitle;
    base::CMessageBoxPrompt m_defaultPrompt;
    base::IUserPrompt& m_prompt;
    std::unique_ptr<CAuthenticodeCheck> m_defaultTrust;
    ITrustCheck* m_pTrust;
    std::function<INT_PTR(const std::wstring&)> m_start;
    std::function<void(const std::wstring&)> m_trace;
    std::unique_ptr<CWebService> m_pService;
};
