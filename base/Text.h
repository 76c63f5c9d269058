// Small text helpers shared by every program of the suite.
#pragma once
#include <string>
#include <cstdarg>

namespace base {

// printf-style formatting into a wide string.
std::wstring Format(const wchar_t* fmt, ...);
std::wstring FormatV(const wchar_t* fmt, va_list args);

// Removes spaces (and tabs) on both sides.
std::wstring Trim(const std::wstring& text);

// Conversions between UTF-16 and a code page (CP_ACP for the ANSI code page).
std::string ToCodePage(const std::wstring& text, unsigned codePage);
std::wstring FromCodePage(const std::string& text, unsigned codePage);

}  // namespace base
