/*
 * Gives the tests real files, folders, resource texts and registry records to compare with. Paths
 * start from the folder of the running test program, so the fixtures and the language module are
 * found whatever the current directory is. A scratch folder is claimed by creating it and is
 * emptied by the recursive delete when its object goes. Failed reads come back as values, such as
 * "(missing)" or an empty text, so the comparison in the test fails rather than the helper.
 */
#include "UpdateTestSupport.h"

#include <wininet.h>

#include <cstdlib>

#include "tests/common/RegTools.h"

namespace {
const wchar_t kStubKey[] = L"Software\\KT204Tests\\MainStub";

// The folder must end with a backslash, because the pattern and the names are appended to it
// directly. Failures are ignored: a file still held open stays, and so do the folders above it.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + name;
            // DeleteFileW refuses read-only files, so the attribute is cleared first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + L"\\");
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

std::wstring BinFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring FixtureFolder() { return BinFolder() + L"update_fixtures\\"; }

std::string Narrow(const std::wstring& text) {
    // The length is passed explicitly, so no terminator is counted; an empty text gives 0 and an
    // empty result.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FixtureText(const wchar_t* name) {
    std::string text = ReadBytes(FixtureFolder() + name);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

CScratch::CScratch() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    for (;;) {
        // The process id separates test programs running side by side, the counter separates
        // objects within one. A leftover folder of the same name makes the creation fail, and the
        // next number is tried.
        m_path = std::wstring(temp) + L"kt204upd" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(InterlockedIncrement(&counter)) + L"\\";
        if (CreateDirectoryW(m_path.c_str(), nullptr)) break;
    }
}

CScratch::~CScratch() { RemoveTree(m_path); }

std::wstring CScratch::Sub(const std::wstring& name) const {
    std::wstring folder = m_path + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring ModuleText(UINT id) {
    static HMODULE module =
        LoadLibraryExW((BinFolder() + L"Lang_OTHER_KOR.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself, which need not
    // end in a null, so exactly n characters are copied.
    int n = module ? LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0) : 0;
    return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

MainStubRecord ReadMainStub() {
    MainStubRecord record;
    // 0xFFFFFFFF stands for a value that is absent; the counters turn it into 0, while the wake
    // parameter keeps it.
    DWORD v = regtools::GetNumber(HKEY_CURRENT_USER, kStubKey, L"Starts");
    record.starts = v == 0xFFFFFFFF ? 0 : v;
    v = regtools::GetNumber(HKEY_CURRENT_USER, kStubKey, L"Wakes");
    record.wakes = v == 0xFFFFFFFF ? 0 : v;
    record.wakeLParam = regtools::GetNumber(HKEY_CURRENT_USER, kStubKey, L"WakeLParam");
    record.path = regtools::GetString(HKEY_CURRENT_USER, kStubKey, L"Path");
    return record;
}

void ClearMainStub() { regtools::DeleteTree(HKEY_CURRENT_USER, kStubKey); }
