/*
 * Gives tests their paths, scratch files, child processes and Wine settings through plain Win32
 * calls. TempFolder turns TempFile's unused name into a directory, and Screenshot sends a path
 * below TestFolder through UnixPath so that a Unix shell can write there. RunAndCapture ties a
 * child to an inherited pipe, reads until the pipe ends and then collects the exit code. A failed
 * start leaves started false, and a path without a Unix form comes back empty, so callers test the
 * result.
 */
#include "TestProcess.h"

#include <cstdio>
#include <vector>

#include "RegTools.h"

std::wstring TestFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The + 1 keeps the backslash, so callers can append a file name directly: C:\t\a.exe gives
    // C:\t\.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring TempFile(const wchar_t* stem) {
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // With 0 as the number, the system picks an unused name and creates an empty file to claim it.
    // That file is deleted again so that TempFolder can make a directory of the name, and so that
    // a test can wait for the file to appear.
    GetTempFileNameW(folder, stem, 0, path);
    DeleteFileW(path);
    return path;
}

std::wstring TempFolder(const wchar_t* stem) {
    std::wstring path = TempFile(stem);
    CreateDirectoryW(path.c_str(), nullptr);
    return path + L"\\";
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // WriteFile can report success for fewer bytes than asked, so the count is compared too.
    return ok && written == bytes.size();
}

ProcessResult RunAndCapture(const std::wstring& commandLine, DWORD timeoutMs) {
    ProcessResult result;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return result;
    // Both ends were created inheritable; the child needs the write end only.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may modify the command line, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    BOOL ok =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // This copy must be closed before reading starts: ReadFile sees the end of the pipe only once
    // no write handle is left open.
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        return result;
    }
    result.started = true;
    // The output is drained before the wait, because a child blocked on a full pipe could not
    // exit.
    char buffer[512];
    DWORD got;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got) result.output.append(buffer, got);
    CloseHandle(readEnd);
    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0xDEAD);
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

ScopedWineVersion::ScopedWineVersion(const wchar_t* program, const wchar_t* version)
    : m_key(std::wstring(L"Software\\Wine\\AppDefaults\\") + program) {
    // The destructor deletes this same key with everything below it, which is why the path is kept
    // in m_key.
    regtools::SetString(HKEY_CURRENT_USER, m_key.c_str(), L"Version", version);
}

ScopedWineVersion::~ScopedWineVersion() { regtools::DeleteTree(HKEY_CURRENT_USER, m_key.c_str()); }

std::wstring UnixPath(const std::wstring& windowsPath) {
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so it is looked up at run time and its absence
    // means plain Windows.
    auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return std::wstring();
    char* target = unixName(windowsPath.c_str());
    if (!target) return std::wstring();
    // The length includes the terminator: /tmp/a gives 7, and the string is made 6 characters
    // long.
    int length = MultiByteToWideChar(CP_UTF8, 0, target, -1, nullptr, 0);
    std::wstring unixPath(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_UTF8, 0, target, -1, unixPath.data(), length);
    HeapFree(GetProcessHeap(), 0, target);
    return unixPath;
}

void Screenshot(const std::wstring& name) {
    std::wstring folder = TestFolder() + L"screenshots";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\" + name;
    // An old picture of the same name would end the wait below at once.
    DeleteFileW(path.c_str());
    std::wstring unixPath = UnixPath(path);
    if (unixPath.empty()) return;
    // The picture is written under another name and renamed when whole, so
    // the file appears complete or not at all (Wine cannot wait for a Unix
    // process).
    std::wstring partial = unixPath + L".part.png";
    std::wstring command = L"/bin/sh -c \"/usr/bin/import -window root '" + partial + L"' && mv -f '" + partial +
                           L"' '" + unixPath + L"'\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("[ no screenshot: ImageMagick's import could not be started ]\n");
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // 300 polls, 100 ms apart, wait about 30 seconds.
    for (int i = 0; i < 300 && !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data); ++i) Sleep(100);
    bool taken = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    std::printf("[ screenshot %ls: %s ]\n", path.c_str(), taken ? "taken" : "missing");
}
