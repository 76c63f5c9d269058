/*
 * Wraps registry access so that each call opens the key, does one job and closes it again; no
 * handle is kept between calls. Both setters share SetRaw, which creates a missing key, while the
 * getters turn a failure or a wrong type into a marker value.
 */
#include "RegTools.h"

namespace regtools {

// RegDeleteKeyW refuses a key that still has subkeys, so the children go first, by recursion. A
// key that cannot be opened ends the recursion with true.
bool DeleteTree(HKEY root, const wchar_t* subKey) {
    HKEY key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
    wchar_t child[256];
    for (;;) {
        // Reset on each pass, because the call overwrites it with the length of the name found.
        DWORD length = 256;
        // Index 0 every time: deleting a child moves the next one into its place.
        if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::wstring path = std::wstring(subKey) + L"\\" + child;
        // Going on would find the same child again without end; the final delete then reports the
        // failure.
        if (!DeleteTree(root, path.c_str())) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(root, subKey) == ERROR_SUCCESS;
}

static bool SetRaw(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool SetString(HKEY root, const wchar_t* subKey, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminator: "ab" takes 6.
    return SetRaw(root, subKey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool SetNumber(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD value) {
    return SetRaw(root, subKey, name, REG_DWORD, &value, sizeof(value));
}

std::wstring GetString(HKEY root, const wchar_t* subKey, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"(missing)";
    wchar_t buffer[1024] = {};
    // One character is held back so the zeroed buffer always ends the string. Longer data makes
    // the query fail and reads as missing.
    DWORD type = 0, size = sizeof(buffer) - sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return L"(missing)";
    return buffer;
}

DWORD GetNumber(HKEY root, const wchar_t* subKey, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xFFFFFFFF;
    DWORD value = 0, type = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A stored 0xFFFFFFFF cannot be told from a missing value.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0xFFFFFFFF;
}

bool DeleteValue(HKEY root, const wchar_t* subKey, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    LONG rc = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

}  // namespace regtools
