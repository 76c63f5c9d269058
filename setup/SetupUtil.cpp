/*
 * Carries out the setup programs' Windows-side steps: finding folders, ending a running program by
 * its window name, saving shell links, and reading or writing registry values. Success comes back
 * as 1 and failure as 0. Once a program has ended, the notification area is swept: the taskbar's
 * icon window is looked up and sent mouse moves. The sweep and its pauses are called through the
 * static pointers in CSetupSeams, so a replacement put there takes effect at the next call.
 */
#include "SetupUtil.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "base/Scoped.h"
#include "core/RegistryStore.h"
#include "core/SystemUtil.h"

namespace {

// Pixels between two mouse positions of the sweep, and the wait after each.
constexpr int kSweepStep = 8;
constexpr DWORD kSweepPauseMs = 10;
// How long a mouse move may wait for a busy taskbar.
constexpr UINT kSweepSendTimeoutMs = 200;
// How long an ended program is waited for, so that its files are free.
constexpr DWORD kEndWaitMs = 5000;

// Sleep has the WINAPI calling convention, which on 32-bit x86 does not fit the plain function
// pointer s_pause; this wrapper does.
void SleepPause(DWORD ms) { Sleep(ms); }

}  // namespace

void (*CSetupSeams::s_sweepTrayIcons)() = &SweepTrayIcons;
void (*CSetupSeams::s_pause)(DWORD) = &SleepPause;

int GetSpecialFolder(int kind, std::wstring& folder) {
    if (kind == CSystemUtil::FolderWindows) {
        // The only kind without a closing separator.
        wchar_t buffer[MAX_PATH + 1] = {};
        UINT n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
        // The call returns the length without the terminator, or the size it needs when the buffer
        // is too small, so a value above MAX_PATH means no usable path was written.
        if (n == 0 || n > MAX_PATH) return 0;
        folder = buffer;
        return 1;
    }
    return CSystemUtil().GetFolder(kind, folder) ? 1 : 0;
}

HWND FindTrayIconArea(HWND taskbar) {
    HWND notify = FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr);
    if (!notify) return nullptr;
    HWND toolbar = FindWindowExW(notify, nullptr, L"ToolbarWindow32", nullptr);
    if (!toolbar) {
        HWND pager = FindWindowExW(notify, nullptr, L"SysPager", nullptr);
        if (pager) toolbar = FindWindowExW(pager, nullptr, L"ToolbarWindow32", nullptr);
    }
    return toolbar ? toolbar : notify;
}

void SweepWindow(HWND area) {
    RECT rc = {};
    if (!GetClientRect(area, &rc)) return;
    // Client coordinates begin at 0,0. An area of 100 by 20 pixels gets x = 0, 8 ... 96 and y = 0,
    // 8, 16: 13 columns of 3 moves, so 39 pauses of 10 ms, about 0.4 s at the least.
    for (int x = 0; x < rc.right - rc.left; x += kSweepStep) {
        for (int y = 0; y < rc.bottom - rc.top; y += kSweepStep) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(area, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kSweepSendTimeoutMs,
                                &result);
            CSetupSeams::s_pause(kSweepPauseMs);
        }
    }
}

void SweepTrayIcons() {
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!taskbar) return;
    HWND area = FindTrayIconArea(taskbar);
    if (area) SweepWindow(area);
}

int CloseProgramWindow(const wchar_t* name) {
    // An empty title would match any untitled window.
    if (!name || !*name) return 0;
    HWND window = FindWindowW(name, nullptr);
    if (!window) window = FindWindowW(nullptr, name);
    if (!window) return 0;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The id stays 0 when the window has gone since it was found. The calling process is spared,
    // because ending it would stop the setup halfway.
    if (processId == 0 || processId == GetCurrentProcessId()) return 0;
    base::CScopedHandle process(
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId));
    if (!process) return 0;
    // The program ends with the exit code it has now.
    DWORD exitCode = 0;
    GetExitCodeProcess(process.Get(), &exitCode);
    bool ended = TerminateProcess(process.Get(), exitCode) != FALSE;
    // TerminateProcess returns before the process is gone; only the signalled handle proves its
    // end. A timeout counts as failure, and no sweep is made.
    if (ended) ended = WaitForSingleObject(process.Get(), kEndWaitMs) == WAIT_OBJECT_0;
    process.Reset();
    if (!ended) return 0;
    CSetupSeams::s_sweepTrayIcons();
    return 1;
}

int CreateShortcut(const std::wstring& target, const std::wstring& link, const std::wstring& description) {
    std::wstring linkFile = link + L".lnk";
    // MAX_PATH (260) counts the terminator, so 259 characters are allowed here: at most 255 in
    // link plus the 4 of ".lnk".
    if (linkFile.size() >= MAX_PATH) return 0;  // would be saved under a cut name
    // A thread that already has COM (in either model) is fine.
    HRESULT init = CoInitialize(nullptr);
    bool saved = false;
    IShellLinkW* shellLink = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink)))) {
        shellLink->SetPath(target.c_str());
        shellLink->SetDescription(description.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            saved = SUCCEEDED(file->Save(linkFile.c_str(), TRUE));
            file->Release();
        }
        shellLink->Release();
    }
    // Each successful CoInitialize, S_FALSE included, needs one CoUninitialize. A failed one, as
    // when the thread has COM in the other model, must not be undone here, or the thread's own use
    // of COM would lose its count.
    if (SUCCEEDED(init)) CoUninitialize();
    return saved ? 1 : 0;
}

int WriteSettingString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    return CRegistryStore().WriteStringAt(key, name, value) ? 1 : 0;
}

int WriteSettingDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
        return 0;
    base::CScopedKey h(created);
    LONG rc = RegSetValueExW(h.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int ReadSettingString(const wchar_t* name, std::wstring& value) {
    return CRegistryStore().ReadString(name, value) ? 1 : 0;
}
