#include "RunRecord.h"

namespace standin {

namespace {

std::wstring TestKey(const wchar_t* program) { return std::wstring(L"Software\\KT204Test\\") + program; }

}  // namespace

std::wstring ReadTestString(const wchar_t* program, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TestKey(program).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    wchar_t buffer[MAX_PATH * 2] = {};
    // One wchar_t of the zeroed buffer is held back because a registry string may be stored
    // without its terminator. Data over 1038 bytes (519 characters, any stored terminator
    // included) fails the query and reads as empty.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return L"";
    return buffer;
}

DWORD ReadTestNumber(const wchar_t* program, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TestKey(program).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof(value), type = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type gives 0, the same as a missing one.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

void RecordRun(const wchar_t* program, std::initializer_list<std::wstring> fields) {
    std::wstring path = ReadTestString(program, L"RunLog");
    if (path.empty()) return;
    std::wstring line;
    for (const auto& field : fields) {
        if (!line.empty()) line += L'\t';
        line += field;
    }
    line += L"\r\n";
    int length =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), length, nullptr,
                        nullptr);
    // With FILE_APPEND_DATA and no general write access, the write lands at the current end of the
    // file, so programs sharing the log do not overwrite each other's lines.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring OwnPath() {
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return path;
}

std::wstring FileNameOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace standin
