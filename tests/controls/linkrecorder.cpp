// Stand-in web browser for the link opener tests:
//   linkrecorder OUTFILE [ANYTHING...]
// writes to OUTFILE (UTF-8, one item a line) its whole command line, the
// show command it was started with ("show=N", -1 when none was given) and
// then its arguments one by one, as the command line splits them. The file
// appears whole: it is written beside and renamed into place.
#include <windows.h>
#include <shellapi.h>

#include <string>

static std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const wchar_t* line = GetCommandLineW();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line, &argc);
    if (!argv || argc < 2) return 2;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    GetStartupInfoW(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    std::wstring record = std::wstring(line) + L"\n" + L"show=" + std::to_wstring(show) + L"\n";
    for (int i = 0; i < argc; ++i) record += std::wstring(argv[i]) + L"\n";
    std::string bytes = Utf8(record);

    std::wstring target = argv[1], partial = target + L".part";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
    LocalFree(argv);
    return 0;
}
