/*
 * Tests each character against fixed ASCII ranges, so the locale plays no part and one space
 * rejects the text.
 */
#include "VersionText.h"

bool IsPlainVersionText(const std::wstring& version) {
    if (version.empty()) return false;
    for (wchar_t c : version) {
        bool plain = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'.' ||
                     c == L'-' || c == L'_';
        if (!plain) return false;
    }
    return true;
}
