/*
 * Formats wide strings in a buffer that grows until the text fits, trims blanks, and converts
 * between UTF-16 and a code page by measuring first and writing second. The functions share no
 * state, and a failed conversion or format comes back as an empty string.
 */
#include "Text.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace base {

std::wstring FormatV(const wchar_t* fmt, va_list args) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // Formatting uses up the argument list, so each attempt works on a fresh copy.
        va_list copy;
        va_copy(copy, args);
        int n = _vsnwprintf(buffer.data(), buffer.size(), fmt, copy);
        va_end(copy);
        // A text of exactly 256 characters fills the first buffer with no room for the terminator,
        // so it goes round again with 512.
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return std::wstring(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
        // The largest size tried is 1048576 characters; a format that keeps failing ends here too.
        if (buffer.size() > (1u << 20)) return std::wstring();
    }
}

std::wstring Format(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::wstring result = FormatV(fmt, args);
    va_end(args);
    return result;
}

std::wstring Trim(const std::wstring& text) {
    const wchar_t* blanks = L" \t";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return std::wstring();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string ToCodePage(const std::wstring& text, unsigned codePage) {
    if (text.empty()) return std::string();
    // The length passed leaves out the terminator, so n counts text only and out gets exactly that
    // size.
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring FromCodePage(const std::string& text, unsigned codePage) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace base
