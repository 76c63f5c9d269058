// The one rule for a file name that comes from outside the program (an
// answer field of the web service, a Content-Disposition header, the last
// part of a link, a ZIP entry, a printer catalog value): the name must stay a
// plain name inside the folder it is joined to, on every Windows. No Windows
// header: the rule builds and is tested anywhere.
//
// A name is refused when it
// - is empty;
// - holds a separator ("\" or "/"), a drive or stream colon, a control
//   character or one of < > " | ? * (wildcards for FindFirstFile: "<", ">"
//   and '"' are wildcards too);
// - is made of dots and spaces only ("..", ".", ". .");
// - is a device name, whatever extension follows it and with spaces before
//   the extension dropped: CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$ (a
//   device of the 9x family), COM and LPT followed by one digit 0-9 or by a
//   superscript one, two or three (COM¹ and LPT² are devices on Windows);
// - ends in a dot or a space, which Windows drops ("a." would name "a").
//
// COM0 and LPT0: Windows' path parser and Wine's do not open them as devices,
// but Windows' own naming rules list them as reserved. A name of that form is
// refused: no file the service sends needs it, and nothing can then open a
// device on some Windows where it does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace names {

enum class NameProblem {
    None,
    Empty,
    Absolute,       // a path that begins with a separator ("/x", "\\server", "\\?\x")
    DriveOrStream,  // holds ':' ("C:\x", "C:x", "file:stream")
    BadCharacter,   // control character or one of < > " | ? *
    Separator,      // "\" or "/" where one name is wanted
    DotComponent,   // a component of dots and spaces only
    DeviceName,     // see above
    TrailingDotOrSpace,
};

inline const char* NameProblemText(NameProblem problem) {
    switch (problem) {
    case NameProblem::None: return "safe";
    case NameProblem::Empty: return "empty name";
    case NameProblem::Absolute: return "absolute name";
    case NameProblem::DriveOrStream: return "drive letter or stream in the name";
    case NameProblem::BadCharacter: return "character not allowed in a file name";
    case NameProblem::Separator: return "folder separator in a file name";
    case NameProblem::DotComponent: return "'.' or '..' component";
    case NameProblem::DeviceName: return "device name";
    case NameProblem::TrailingDotOrSpace: return "trailing dot or space";
    }
    return "unknown";
}

namespace detail {

template <class Ch>
inline uint32_t Unit(Ch c) {
    return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Ch>>(c));
}

template <class Ch>
inline bool IsSeparator(Ch c) {
    return c == Ch('/') || c == Ch('\\');
}

template <class Ch>
inline bool IsBadCharacter(Ch c) {
    uint32_t u = Unit(c);
    return u < 0x20 || u == '<' || u == '>' || u == '"' || u == '|' || u == '?' || u == '*';
}

// Case-insensitive comparison of a stretch of the name with upper-case ASCII.
template <class Ch>
bool IsAscii(std::basic_string_view<Ch> text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t u = Unit(text[i]);
        if (u >= 'a' && u <= 'z') u -= 'a' - 'A';
        if (u != static_cast<unsigned char>(upper[i])) return false;
    }
    return true;
}

// The port number of COM and LPT: one digit, or a superscript one, two or
// three (U+00B9, U+00B2, U+00B3; as UTF-8 bytes in a byte name).
template <class Ch>
bool IsPortNumber(std::basic_string_view<Ch> text) {
    auto superscript = [](uint32_t u) { return u == 0xB9 || u == 0xB2 || u == 0xB3; };
    if (text.size() == 1) {
        uint32_t u = Unit(text[0]);
        return (u >= '0' && u <= '9') || (sizeof(Ch) > 1 && superscript(u));
    }
    if constexpr (sizeof(Ch) == 1) {
        return text.size() == 2 && Unit(text[0]) == 0xC2 && superscript(Unit(text[1]));
    }
    return false;
}

// A name Windows opens as a device in any folder: the part before the first
// dot, trailing spaces dropped.
template <class Ch>
bool IsDeviceName(std::basic_string_view<Ch> name) {
    size_t end = name.find(Ch('.'));
    if (end == std::basic_string_view<Ch>::npos) end = name.size();
    while (end > 0 && name[end - 1] == Ch(' ')) --end;
    std::basic_string_view<Ch> stem = name.substr(0, end);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (IsAscii(stem, device)) return true;
    if (stem.size() < 4) return false;
    std::basic_string_view<Ch> port = stem.substr(0, 3);
    return (IsAscii(port, "COM") || IsAscii(port, "LPT")) && IsPortNumber(stem.substr(3));
}

// The checks of one component that has passed the character scan.
template <class Ch>
NameProblem ComponentShape(std::basic_string_view<Ch> component) {
    bool dotsAndSpaces = true;
    for (Ch c : component)
        if (c != Ch('.') && c != Ch(' ')) dotsAndSpaces = false;
    if (dotsAndSpaces) return NameProblem::DotComponent;
    if (IsDeviceName(component)) return NameProblem::DeviceName;
    if (component.back() == Ch('.') || component.back() == Ch(' ')) return NameProblem::TrailingDotOrSpace;
    return NameProblem::None;
}

}  // namespace detail

// One plain file name (no folder part). Works on UTF-16 (wchar_t) and on
// bytes (char, ASCII or UTF-8).
template <class Ch>
NameProblem CheckFileName(std::basic_string_view<Ch> name) {
    if (name.empty()) return NameProblem::Empty;
    for (Ch c : name) {
        if (detail::IsSeparator(c)) return NameProblem::Separator;
        if (c == Ch(':')) return NameProblem::DriveOrStream;
        if (detail::IsBadCharacter(c)) return NameProblem::BadCharacter;
    }
    return detail::ComponentShape(name);
}

// A relative path below a folder ("sub/a.txt", "sub\a.txt", "sub/"): every
// non-empty component is a plain file name by the rule above.
template <class Ch>
NameProblem CheckRelativePath(std::basic_string_view<Ch> name) {
    if (name.empty()) return NameProblem::Empty;
    if (detail::IsSeparator(name[0])) return NameProblem::Absolute;
    for (Ch c : name) {
        if (c == Ch(':')) return NameProblem::DriveOrStream;
        if (detail::IsBadCharacter(c)) return NameProblem::BadCharacter;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !detail::IsSeparator(name[end])) ++end;
        std::basic_string_view<Ch> component = name.substr(start, end - start);
        if (!component.empty()) {
            NameProblem problem = detail::ComponentShape(component);
            if (problem != NameProblem::None) return problem;
        }
        start = end + 1;
    }
    return NameProblem::None;
}

inline bool IsPlainFileName(std::wstring_view name) { return CheckFileName(name) == NameProblem::None; }

}  // namespace names
