// Child program for the process tests:
//   testchild write FILE              writes FILE and ends
//   testchild wait EVENT FILE         waits (up to 30 s) for the named event, then writes FILE
#include <windows.h>

#include <cwchar>

static void Touch(const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"write") == 0) {
        Touch(argv[2]);
        return 0;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"wait") == 0) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
        if (!event) return 3;
        DWORD rc = WaitForSingleObject(event, 30000);
        Touch(argv[3]);
        return rc == WAIT_OBJECT_0 ? 0 : 4;
    }
    return 2;
}
