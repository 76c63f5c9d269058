// Times ExtractAllFiles on one archive:
//   zipbench ARCHIVE FOLDER
// Prints "result=<code> extract_seconds=<wall time of the extraction alone>".
#include <windows.h>

#include <cstdio>
#include <string>

#include "setup/SetupExtract.h"

// Takes two performance-counter readings around a single ExtractAllFiles call, so argument
// handling and folder creation stay out of the time, and turns the result into the exit code: 0
// for EXTRACT_OK, 1 for another result, 2 for wrong usage.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zipbench ARCHIVE FOLDER\n");
        return 2;
    }
    std::wstring folder = argv[2];
    if (folder.back() != L'\\') folder += L'\\';
    // The result is ignored, since the call also fails when the folder already exists.
    CreateDirectoryW(folder.c_str(), nullptr);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::wstring failure;
    DWORD result = ExtractAllFiles(argv[1], folder, &failure);
    QueryPerformanceCounter(&end);

    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    std::printf("result=%lu extract_seconds=%.4f\n", static_cast<unsigned long>(result), seconds);
    if (result != EXTRACT_OK) std::fprintf(stderr, "zipbench: %ls\n", failure.c_str());
    return result == EXTRACT_OK ? 0 : 1;
}
