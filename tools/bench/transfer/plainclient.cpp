// A plain WinINet client, the yardstick of the transfer benchmark: one
// session for every request, InternetOpenUrl and InternetReadFile with 1 MB
// reads, no window and no thread of its own.
//   plainclient download URL FILE
//   plainclient requests URL N
//   plainclient urls FILE     (one URL a line, each fetched once, in order)
// Prints "bytes=B seconds=S" or "requests=N seconds=S".
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

static double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// The same open flags as the main program's transfer window.
constexpr DWORD kOpenFlags = INTERNET_FLAG_TRANSFER_ASCII | INTERNET_FLAG_DONT_CACHE;

// Reads the whole body; to `file` when it is given. -1 on a failure.
static long long Fetch(HINTERNET session, const wchar_t* url, HANDLE file, std::vector<char>& buffer) {
    HINTERNET request = InternetOpenUrlW(session, url, nullptr, 0, kOpenFlags, 1);
    if (!request) return -1;
    long long total = 0;
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
            total = -1;
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE &&
            (!WriteFile(file, buffer.data(), got, &written, nullptr) || written != got)) {
            total = -1;
            break;
        }
        total += got;
    }
    InternetCloseHandle(request);
    return total;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && !(argc == 3 && std::wstring(argv[1]) == L"urls")) {
        std::fwprintf(stderr, L"usage: plainclient download URL FILE | requests URL N | urls FILE\n");
        return 2;
    }
    std::wstring mode = argv[1];
    std::vector<char> buffer(1024 * 1024);
    std::vector<std::wstring> urls;
    if (mode == L"urls") {
        // Read before the clock starts.
        char path[MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, 0, argv[2], -1, path, MAX_PATH, nullptr, nullptr);
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) urls.emplace_back(line.begin(), line.end());
        }
    }
    double start = Now();
    HINTERNET session = InternetOpenW(L"plainclient", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return 1;
    int rc = 0;
    if (mode == L"download") {
        HANDLE file = CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        long long bytes = file == INVALID_HANDLE_VALUE ? -1 : Fetch(session, argv[2], file, buffer);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        double seconds = Now() - start;
        if (bytes < 0) {
            std::fwprintf(stderr, L"download failed\n");
            rc = 1;
        } else {
            std::printf("bytes=%lld seconds=%.4f\n", bytes, seconds);
        }
    } else if (mode == L"requests") {
        int count = _wtoi(argv[3]);
        for (int i = 0; i < count && rc == 0; ++i) {
            if (Fetch(session, argv[2], INVALID_HANDLE_VALUE, buffer) <= 0) {
                std::fwprintf(stderr, L"request %d failed\n", i);
                rc = 1;
            }
        }
        if (rc == 0) std::printf("requests=%d seconds=%.4f\n", count, Now() - start);
    } else if (mode == L"urls") {
        for (size_t i = 0; i < urls.size() && rc == 0; ++i) {
            if (Fetch(session, urls[i].c_str(), INVALID_HANDLE_VALUE, buffer) < 0) {
                std::fwprintf(stderr, L"request %d failed\n", static_cast<int>(i));
                rc = 1;
            }
        }
        if (rc == 0) std::printf("requests=%d seconds=%.4f\n", static_cast<int>(urls.size()), Now() - start);
    } else {
        rc = 2;
    }
    InternetCloseHandle(session);
    return rc;
}
