// "Uninstall204.exe": removes the suite after asking: the main program is
// ended, then the parallel-port driver it installed (service and file), the
// program folder, the files in the system folder, the shortcuts, the
// start-with-Windows entry, the Uninstall entry and the product key go.
// Shared runtime files stay.
#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "base/Scoped.h"
#include "setup/InstallPaths.h"
#include "setup/SetupUtil.h"
#include "core/RegistryStore.h"

namespace {

const wchar_t kAsk[] = L"퀸다프린터204 프로그램을 컴퓨터에서 삭제하시겠습니까?";
const wchar_t kDone[] = L"퀸다프린터204 프로그램을 삭제했습니다.";
const wchar_t kNoFoldersText[] = L"프로그램이 설치된 폴더를 찾을 수 없습니다.";

// The program's exit codes.
enum UninstallExit : int {
    kRemoved = 0,
    kNotConfirmed = 1,  // the user answered No
    kNoFolders = 2,     // the installation's folders could not be found
};

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n < MAX_PATH ? n : 0);
}

// A file that cannot go now (a running program) goes at the next start of Windows.
void RemoveFile(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (lstrcmpiW(path.c_str(), OwnPath().c_str()) == 0 || !DeleteFileW(path.c_str()))
        MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The parallel-port driver that the main program installs on the NT family
// when it first reads the printer on LPT1: its service is stopped (a bounded
// wait for the stop) and deleted, then its file in the drivers folder goes.
// On the 9x family there is neither.
const wchar_t kDriverService[] = L"VuzIvid";
const wchar_t kDriverFile[] = L"Drivers\\VuzIvid.sys";
constexpr DWORD kDriverStopWaitMs = 20000;
constexpr DWORD kDriverStopPollMs = 100;

void RemoveParallelDriver(const std::wstring& systemFolder) {
    base::CScopedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::CScopedService service;
    if (manager)
        service.Reset(OpenServiceW(manager.Get(), kDriverService, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (service) {
        SERVICE_STATUS status = {};
        if (QueryServiceStatus(service.Get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
            ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
            DWORD start = GetTickCount();
            while (QueryServiceStatus(service.Get(), &status) && status.dwCurrentState != SERVICE_STOPPED &&
                   GetTickCount() - start < kDriverStopWaitMs)
                Sleep(kDriverStopPollMs);
        }
        // A driver that did not stop goes with the next start of Windows.
        DeleteService(service.Get());
    }
    service.Reset();
    manager.Reset();
    RemoveFile(JoinPath(systemFolder, kDriverFile));
}

// The language code as a file-name part: letters and digits only.
bool PlainCode(const std::wstring& code) {
    if (code.empty() || code.size() > 8) return false;
    for (wchar_t c : code)
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (MessageBoxW(nullptr, kAsk, KT204_PRODUCT_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES) return kNotConfirmed;

    CInstallPaths paths;
    paths.Build();
    if (paths.programFiles.empty() || paths.system.empty()) {
        MessageBoxW(nullptr, kNoFoldersText, KT204_PRODUCT_TITLE, MB_OK | MB_ICONERROR);
        return kNoFolders;
    }
    std::wstring language;
    ReadSettingString(L"ProgramLng", language);

    CloseProgramWindow(KT204_MAIN_WINDOW);
    RemoveParallelDriver(paths.system);

    // Program folder, and the maker's folder when nothing else is left in it.
    RemoveFolderTree(paths.install);
    RemoveDirectoryW(paths.maker.c_str());

    // What the installer and the program's updates put into the system folder.
    RemoveFile(paths.system + L"Update204.dll");
    RemoveFile(paths.system + L"Lang_OTHER_KOR.dll");
    if (PlainCode(language)) RemoveFile(paths.system + L"Lang_OTHER_" + language + L".dll");
    RemoveFile(paths.system + L"Uninstall204.exe");

    // Shortcuts: the desktop's, and the program group with the links the
    // installer and the update manager made (the group goes when empty).
    if (!paths.desktop.empty()) RemoveFile(JoinPath(paths.desktop, L"퀸다프린터 204.lnk"));
    if (!paths.programs.empty()) {
        std::wstring group = JoinPath(paths.programs, KT204_PRODUCT_TITLE) + L"\\";
        for (const wchar_t* link : {L"퀸다프린터204.lnk", L"퀸다프린터204 삭제.lnk", L"Uninstall204.exe.lnk"})
            RemoveFile(group + link);
        RemoveDirectoryW(group.c_str());
    }

    // Start with Windows, the Uninstall entry and the settings.
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KT204_RUN_KEY, 0, KEY_SET_VALUE, &opened) == ERROR_SUCCESS) {
        base::CScopedKey run(opened);
        RegDeleteValueW(run.Get(), KT204_RUN_VALUE);
    }
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, KT204_UNINSTALL_KEY);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnelo");  // only when empty

    MessageBoxW(nullptr, kDone, KT204_PRODUCT_TITLE, MB_OK | MB_ICONINFORMATION);
    return kRemoved;
}
