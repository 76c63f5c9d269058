// What every stand-in program shares: its test settings under
// HKCU\Software\KT204Test\<program> and the record of its runs.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>

namespace standin {

// A string value under HKCU\Software\KT204Test\<program>; empty when missing.
std::wstring ReadTestString(const wchar_t* program, const wchar_t* name);
// A number value there; 0 when missing.
DWORD ReadTestNumber(const wchar_t* program, const wchar_t* name);

// Appends one line, the fields joined by tabs and ended by "\r\n", in UTF-8,
// to the file named by the string value "RunLog" of the program's test
// settings. Nothing is written when that value is missing. The line is
// written in one piece, so a reader sees it whole or not at all.
void RecordRun(const wchar_t* program, std::initializer_list<std::wstring> fields);

// This program's full path and its file name.
std::wstring OwnPath();
std::wstring FileNameOf(const std::wstring& path);

}  // namespace standin
