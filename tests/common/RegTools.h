// Registry helpers for tests, on the same API level as the product.
#pragma once
#include <windows.h>

#include <string>

namespace regtools {

// Removes a key with everything below it; true when it is gone.
bool DeleteTree(HKEY root, const wchar_t* subKey);
bool SetString(HKEY root, const wchar_t* subKey, const wchar_t* name, const std::wstring& value);
bool SetNumber(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD value);
// "(missing)" when the value cannot be read as a string.
std::wstring GetString(HKEY root, const wchar_t* subKey, const wchar_t* name);
// 0xFFFFFFFF when the value cannot be read as a number.
DWORD GetNumber(HKEY root, const wchar_t* subKey, const wchar_t* name);
bool DeleteValue(HKEY root, const wchar_t* subKey, const wchar_t* name);

}  // namespace regtools
