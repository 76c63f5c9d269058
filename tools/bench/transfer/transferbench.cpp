// Measures the transfer window: one download, or N consecutive text requests.
//   transferbench download URL FILE   (show: the same with the window visible)
//   transferbench requests URL N
// Prints "bytes=B seconds=S" or "requests=N seconds=S".
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/Resources.h"
#include "service/DataTransfer.h"
#include "service/ServiceCodes.h"

static double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fwprintf(stderr, L"usage: transferbench download URL FILE | requests URL N\n");
        return 2;
    }
    HMODULE language = LoadLibraryW(L"Lang_KOR.dll");
    if (language) base::SetResourceModule(language);
    // The programs that carry the transfer window have their own windows up
    // before their first request: the process's first window pays Wine's
    // display set-up, which is no cost of a transfer. They also set up the
    // common controls when they start; without that the transfer window's
    // progress bar would load the common controls library on the first
    // request and the bench would time that load.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    CreateWindowExW(0, L"STATIC", L"transferbench", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    std::wstring mode = argv[1], url = argv[2];
    if (mode == L"download" || mode == L"show") {
        std::wstring destination = argv[3], answer;
        CDataTransfer transfer;
        double start = Now();
        int outcome = transfer.Request(url, L"bench", destination, answer, mode == L"show");
        double seconds = Now() - start;
        if (outcome != SVC_FILE_RECEIVED) {
            std::fwprintf(stderr, L"outcome %d\n", outcome);
            return 1;
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExW(destination.c_str(), GetFileExInfoStandard, &data);
        unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        std::printf("bytes=%llu seconds=%.4f\n", bytes, seconds);
        return 0;
    }
    if (mode == L"requests") {
        int count = _wtoi(argv[3]);
        double start = Now();
        for (int i = 0; i < count; ++i) {
            CDataTransfer transfer;
            std::wstring destination, answer;
            int outcome = transfer.Request(url, L"bench", destination, answer, false);
            if (outcome != SVC_TEXT_RECEIVED) {
                std::fwprintf(stderr, L"request %d: outcome %d\n", i, outcome);
                return 1;
            }
        }
        std::printf("requests=%d seconds=%.4f\n", count, Now() - start);
        return 0;
    }
    return 2;
}
