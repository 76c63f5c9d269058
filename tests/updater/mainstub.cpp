// Stands in for the main program in the update and install tests:
//   mainstub.exe (started under any name, usually as KT204.exe)
// opens a hidden top-level window of the main program's frame class and
// records in HKCU\Software\KT204Tests\MainStub each start ("Starts", "Path")
// and each wake-up message 1101 it receives ("Wakes", "WakeLParam"). It runs
// until it is ended or closed, at most three minutes.
#include <windows.h>

#include <string>

namespace {

const wchar_t kRecordKey[] = L"Software\\KT204Tests\\MainStub";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
constexpr UINT kWakeUp = 1101;
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 180000;

DWORD ReadNumber(HKEY key, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

void Record(const wchar_t* counter, const wchar_t* name, const BYTE* data, DWORD size, DWORD type) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    DWORD count = ReadNumber(key, counter) + 1;
    RegSetValueExW(key, name, 0, type, data, size);
    RegSetValueExW(key, counter, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
    RegCloseKey(key);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kWakeUp: {
        DWORD value = static_cast<DWORD>(lParam);
        Record(L"Wakes", L"WakeLParam", reinterpret_cast<const BYTE*>(&value), sizeof(value), REG_DWORD);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kLifetimeTimer) DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = kFrameClass;
    if (!RegisterClassW(&wc)) return 4;
    HWND hwnd = CreateWindowExW(0, kFrameClass, kFrameClass, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd) return 5;
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    Record(L"Starts", L"Path", reinterpret_cast<const BYTE*>(path), (n + 1) * sizeof(wchar_t), REG_SZ);
    SetTimer(hwnd, kLifetimeTimer, kLifetimeMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
