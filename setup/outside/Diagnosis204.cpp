// "Diagnosis204.exe": what the shortcuts of the suite start. It asks the
// main program to run the printer diagnosis, starting the main program from
// its own folder first when it is not running.
#include <windows.h>

#include <string>

#include "setup/InstallPaths.h"

namespace {

// The main program's wake-up message; lParam 0 asks for the diagnosis.
constexpr UINT kWakeUpMessage = 1101;

// The program's exit codes.
enum DiagnosisExit : int {
    kWokeMainProgram = 0,
    kMainProgramNotStarted = 1,  // the main program could not be started
    kNoMainWindow = 2,           // it started, but its frame never came up
};
// How long a freshly started main program may take to open its frame.
constexpr int kFramePolls = 300;
constexpr DWORD kFramePollMs = 100;

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n < MAX_PATH ? n : 0);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

HWND FindFrame() { return FindWindowW(KT204_MAIN_WINDOW, nullptr); }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    HWND frame = FindFrame();
    if (!frame) {
        if (!ProgramStarted(StartProgram(OwnFolder() + L"KT204.exe"))) {
            MessageBoxW(nullptr, L"프로그램을 실행시키는데 문제가 발생했습니다.", KT204_PRODUCT_TITLE,
                        MB_OK | MB_ICONERROR);
            return kMainProgramNotStarted;
        }
        for (int i = 0; i < kFramePolls && !frame; ++i) {
            Sleep(kFramePollMs);
            frame = FindFrame();
        }
        if (!frame) return kNoMainWindow;
    }
    PostMessageW(frame, kWakeUpMessage, 0, 0);
    return kWokeMainProgram;
}
