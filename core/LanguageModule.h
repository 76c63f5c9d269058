// Where the main program finds its language module: "Lang_" + ProgramLng +
// ".dll" in its own folder, by full path. ProgramLng is a setting any
// administrator's program can write: only a plain language code may name a
// module, so no setting reaches a library in another folder. No Windows
// header.
#pragma once
#include <string>
#include <string_view>

// One to eight ASCII letters or digits ("KOR", "ENG").
inline bool IsPlainLanguageCode(std::wstring_view code) {
    if (code.empty() || code.size() > 8) return false;
    for (wchar_t c : code)
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
    return true;
}

// The module's full path for the module name "Lang_<code>.dll" in the folder
// (which ends in a backslash); empty when the name's code is not a plain
// language code.
inline std::wstring LanguageModulePath(const std::wstring& folder, const std::wstring& moduleName) {
    const std::wstring_view prefix = L"Lang_", suffix = L".dll";
    std::wstring_view name = moduleName;
    if (name.size() < prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return std::wstring();
    if (!IsPlainLanguageCode(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())))
        return std::wstring();
    if (folder.empty() || folder.back() != L'\\') return std::wstring();
    return folder + moduleName;
}
