/*
 * Reads and writes single registry values, opening the key afresh for each call and letting the
 * scoped key close it. String access to the product key goes through the ReadStringAt and
 * WriteStringAt pair, which also serves other sub keys, while numbers have their own code. Reads
 * open an existing key and fail if it is missing; writes create it. AutoStartOn joins the two
 * sides by building the command and storing it under the Run key.
 */
#include "RegistryStore.h"

#include "SystemUtil.h"
#include "base/Scoped.h"
#include "base/Text.h"

namespace {
// Longest value a string read takes, in characters.
constexpr DWORD kMaxStringChars = 256;
}  // namespace

// Text stored as REG_EXPAND_SZ comes back as stored, with its %names% not expanded. A value longer
// than the buffer makes the query fail, so it gives false rather than a shortened text.
bool CRegistryStore::ReadStringAt(const wchar_t* subKey, const wchar_t* name, std::wstring& out) const {
    base::CScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return false;
    wchar_t buffer[kMaxStringChars + 1] = {};
    DWORD type = 0;
    DWORD size = kMaxStringChars * sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // The size is in bytes, and stored text may or may not include its closing zero. Trimming the
    // zeros from the end gives the same string both ways: "ENG" stored as 8 bytes counts 4
    // characters, then 3.
    size_t chars = size / sizeof(wchar_t);
    while (chars > 0 && buffer[chars - 1] == L'\0') --chars;
    out.assign(buffer, chars);
    return true;
}

bool CRegistryStore::WriteStringAt(const wchar_t* subKey, const wchar_t* name, const std::wstring& text) const {
    base::CScopedKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and must include the closing zero: three characters are written as 8
    // bytes.
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool CRegistryStore::ReadString(const wchar_t* name, std::wstring& out) const {
    return ReadStringAt(KT204_PRODUCT_KEY, name, out);
}

bool CRegistryStore::WriteString(const wchar_t* name, const std::wstring& text) const {
    return WriteStringAt(KT204_PRODUCT_KEY, name, text);
}

bool CRegistryStore::ReadNumber(const wchar_t* name, DWORD& out) const {
    base::CScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return false;
    DWORD value = 0, type = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Checking type and size keeps a string or binary value of four bytes or less from passing as
    // a number.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return false;
    out = value;
    return true;
}

bool CRegistryStore::WriteNumber(const wchar_t* name, DWORD value) const {
    base::CScopedKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

void CRegistryStore::DeleteValue(HKEY root, const wchar_t* subKey, const wchar_t* name) const {
    base::CScopedKey key;
    if (RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Receive(),
                        nullptr) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key.Get(), name);
}

// GetFolder returns the folder with its closing backslash, so the format puts none between the
// first two parts.
bool CRegistryStore::AutoStartPath(std::wstring& out) {
    std::wstring programFiles;
    if (!CSystemUtil().GetFolder(CSystemUtil::FolderProgramFiles, programFiles)) return false;
    // Quoted: the folder holds a space, and Windows would try "C:\\Program.exe" first.
    out = base::Format(L"\"%s%s\\%s\"", programFiles.c_str(), L"Varnelo\\KT204", L"KT204.exe");
    return true;
}

bool CRegistryStore::AutoStartOn() const {
    std::wstring path;
    if (!AutoStartPath(path)) return false;
    return WriteStringAt(KT204_RUN_KEY, KT204_RUN_VALUE, path);
}
