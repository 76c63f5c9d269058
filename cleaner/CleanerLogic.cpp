/*
 * Parses the cleaner's command line, formats its version text and decides which strings may become
 * paths or registry keys. The shape checks build on each other: the nested checks walk a value
 * part by part, and the full-path check strips the root first. The joining functions run a check
 * before they concatenate, and an empty result means refusal, so callers must test for it before
 * deleting anything.
 */
#include "CleanerLogic.h"

#include <cwchar>

#include "core/FileName.h"

bool ParseCleanerCommandLine(const std::wstring& arguments, std::wstring& entryName) {
    size_t option = arguments.find(L"/d");
    if (option == std::wstring::npos) return false;
    size_t after = option + 2;
    if (arguments.find(L'"') == std::wstring::npos) {
        // Nothing is trimmed: "/dABC" gives "ABC", while "/d ABC" keeps the leading space.
        entryName = arguments.substr(after);
        return true;
    }
    size_t open = arguments.find(L'"', after);
    if (open == std::wstring::npos) {
        // The only double quotes come before "/d": nothing is quoted after it.
        entryName = arguments.substr(after);
        return true;
    }
    size_t close = arguments.find(L'"', open + 1);
    // Without a closing quote the name runs to the end of the arguments.
    entryName = arguments.substr(open + 1, close == std::wstring::npos ? std::wstring::npos : close - open - 1);
    return true;
}

std::wstring CleanerVersionText(unsigned long versionMs, unsigned long versionLs) {
    wchar_t text[64];
    // The last two numbers have no separator: words 2, 5 and 7 give "(V2.57)".
    std::swprintf(text, 64, L"(V%d.%d%d)", static_cast<int>((versionMs >> 16) & 0xFFFF),
                  static_cast<int>(versionMs & 0xFFFF), static_cast<int>((versionLs >> 16) & 0xFFFF));
    return text;
}

bool IsPlainName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L"\\/:*?") == std::wstring::npos;
}

bool IsNestedName(const std::wstring& name) {
    size_t start = 0;
    for (;;) {
        size_t end = name.find(L'\\', start);
        // A leading, trailing or doubled backslash yields an empty part, which the plain-name
        // check refuses.
        if (!IsPlainName(name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)))
            return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

bool IsFullPath(const std::wstring& path) {
    size_t rest;
    if (path.size() > 3 && path[1] == L':' && path[2] == L'\\' &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')))
        rest = 3;
    else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\')
        rest = 2;
    else
        return false;
    // The root is cut off first because a plain name may hold no colon. "C:\a\..\b" leaves
    // "a\..\b", which fails at "..".
    return IsNestedName(path.substr(rest));
}

bool IsFileNameValue(const std::wstring& name) { return names::IsPlainFileName(name); }

bool IsFolderValue(const std::wstring& name) {
    if (name.empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find(L'\\', start);
        std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!IsFileNameValue(part)) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

std::wstring PrefixFilePattern(const std::wstring& folder, const std::wstring& prefix) {
    return IsFileNameValue(prefix) ? folder + prefix + L"*.*" : std::wstring();
}

std::wstring FileInFolder(const std::wstring& folder, const std::wstring& name) {
    return IsFileNameValue(name) ? folder + name : std::wstring();
}

std::wstring ShortcutPath(const std::wstring& folder, const std::wstring& name) {
    return IsFileNameValue(name) ? folder + name + L".LNK" : std::wstring();
}

std::wstring MenuFolderPath(const std::wstring& folder, const std::wstring& name) {
    return IsFolderValue(name) ? folder + name : std::wstring();
}

std::wstring KeyBelow(const std::wstring& parent, const std::wstring& name, bool nested) {
    // The backslash is added here, so the parent comes without one. "B\C" passes only when nested
    // is true.
    bool ok = nested ? IsNestedName(name) : IsPlainName(name);
    return ok ? parent + L"\\" + name : std::wstring();
}
