#include "KT204App.h"

#include "KT204Frame.h"
#include "core/LanguageModule.h"
#include "core/RegistryStore.h"
#include "core/ProgramSettings.h"
#include "base/App.h"
#include "base/Resources.h"

namespace {

// The folder of the running program, with its trailing backslash.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace

CKT204App::CKT204App() = default;
CKT204App::~CKT204App() = default;

bool CKT204App::InitInstance() {
    // OLE (the wizard's ActiveX host) and the common controls are set up by
    // the first window that needs them: the tray needs neither.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, KT204_MUTEX_NAME);
    DWORD lastError = GetLastError();
    m_hMutex.Reset(mutex);
    if (m_hMutex) ReleaseMutex(m_hMutex.Get());
    if (lastError == ERROR_ALREADY_EXISTS) {
        if (HWND running = FindWindowW(KT204_FRAME_CLASS, nullptr)) PostMessageW(running, WM_KT204_ACTIVATE, 0, 1);
        return false;
    }

    // The module comes from the program's own folder only, and it is mapped
    // as data: it holds resources alone, so nothing in it ever runs.
    CRegistryStore registry;
    std::wstring path = LanguageModulePath(ProgramFolder(), LanguageModuleName(registry));
    if (!path.empty()) m_hLanguage.Reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!m_hLanguage) {
        MessageBoxW(nullptr, L"It doesn't find Language Pack", nullptr, MB_OK);
        PostQuitMessage(-1);
        return false;
    }
    base::SetResourceModule(m_hLanguage.Get());

    m_pFrame = std::make_unique<CKT204Frame>();
    if (m_pFrame->LoadFrame()) {
        SetMainWindow(m_pFrame->Handle());
    } else {
        // Without a main window there is nothing to run.
        PostQuitMessage(0);
    }
    return true;
}

int CKT204App::ExitInstance(int exitCode) {
    m_pFrame.reset();
    base::SetResourceModule(nullptr);
    m_hLanguage.Reset();
    m_hMutex.Reset();
    base::EndOle();
    return exitCode;
}
