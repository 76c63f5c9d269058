// One table of file names from outside and what the one file-name rule
// (core/FileName.h) says about each. The tests of the rule and of every place
// that takes a name from outside (answer fields, links, Content-Disposition,
// ZIP entries) go through the same rows.
#pragma once
#include <string>

#include "core/FileName.h"

// Pairs each name with the single verdict expected for it, and supplies the same name as UTF-8, so
// that one set of rows can drive checks on both wide and byte strings. A name that breaks several
// rules still has one expected problem, so the rows also fix which rule wins.
struct FileNameCase {
    const wchar_t* name;
    names::NameProblem problem;
};

// Rows that break two rules show the precedence: "CON:" counts as a stream, not a device;
// "..\..\Windows\evil.exe" as a separator, not a dot component; "NUL " as a device, not a trailing
// space. Device names match in either case and with whatever follows the first dot, even after a
// space ("Aux .txt"). One digit or a superscript one, two or three makes a port, but COM10 is an
// ordinary name. The literal with \x01 is split because the b would otherwise be read as another
// hex digit.
inline const FileNameCase kFileNameCases[] = {
    {L"LP1200_KOR.exe", names::NameProblem::None},
    {L"프린터 설치.exe", names::NameProblem::None},
    {L"prt_info.ini", names::NameProblem::None},
    {L"a..b.txt", names::NameProblem::None},
    {L"..a", names::NameProblem::None},
    {L".hidden", names::NameProblem::None},
    {L"CONFIG.SYS", names::NameProblem::None},
    {L"console.log", names::NameProblem::None},
    {L"NULL", names::NameProblem::None},
    {L"xCON.txt", names::NameProblem::None},
    {L"COM", names::NameProblem::None},
    {L"LPT.txt", names::NameProblem::None},
    {L"COM10.txt", names::NameProblem::None},
    {L"LPT1x", names::NameProblem::None},
    {L"COM\u00B90", names::NameProblem::None},
    {L"COM\u2074", names::NameProblem::None},  // superscript four: no port
    {L"", names::NameProblem::Empty},
    {L".", names::NameProblem::DotComponent},
    {L"..", names::NameProblem::DotComponent},
    {L"...", names::NameProblem::DotComponent},
    {L". .", names::NameProblem::DotComponent},
    {L" ", names::NameProblem::DotComponent},
    {L"a\\b.exe", names::NameProblem::Separator},
    {L"..\\..\\Windows\\evil.exe", names::NameProblem::Separator},
    {L"a/b.exe", names::NameProblem::Separator},
    {L"../evil.exe", names::NameProblem::Separator},
    {L"C:evil.exe", names::NameProblem::DriveOrStream},
    {L"a.txt:hidden", names::NameProblem::DriveOrStream},
    {L"CON:", names::NameProblem::DriveOrStream},
    {L">", names::NameProblem::BadCharacter},
    {L"<", names::NameProblem::BadCharacter},
    {L"a\"b.zip", names::NameProblem::BadCharacter},
    {L"\"quoted.zip\"", names::NameProblem::BadCharacter},
    {L"a|b", names::NameProblem::BadCharacter},
    {L"*.*", names::NameProblem::BadCharacter},
    {L"VLP?", names::NameProblem::BadCharacter},
    {L"a\x01"
     L"b",
     names::NameProblem::BadCharacter},
    {L"tab\tname", names::NameProblem::BadCharacter},
    {L"CON", names::NameProblem::DeviceName},
    {L"con", names::NameProblem::DeviceName},
    {L"PRN", names::NameProblem::DeviceName},
    {L"AUX.txt", names::NameProblem::DeviceName},
    {L"Aux .txt", names::NameProblem::DeviceName},
    {L"NUL.exe", names::NameProblem::DeviceName},
    {L"NUL ", names::NameProblem::DeviceName},
    {L"prn.a.b", names::NameProblem::DeviceName},
    {L"CONIN$", names::NameProblem::DeviceName},
    {L"conout$.txt", names::NameProblem::DeviceName},
    {L"CLOCK$", names::NameProblem::DeviceName},
    {L"COM1.exe", names::NameProblem::DeviceName},
    {L"com9", names::NameProblem::DeviceName},
    {L"LPT1", names::NameProblem::DeviceName},
    {L"LPT9.log", names::NameProblem::DeviceName},
    {L"COM0", names::NameProblem::DeviceName},
    {L"LPT0.txt", names::NameProblem::DeviceName},
    {L"COM\u00B9", names::NameProblem::DeviceName},
    {L"LPT\u00B2.txt", names::NameProblem::DeviceName},
    {L"com\u00B3", names::NameProblem::DeviceName},
    {L"a.exe.", names::NameProblem::TrailingDotOrSpace},
    {L"a.exe ", names::NameProblem::TrailingDotOrSpace},
    {L"name.", names::NameProblem::TrailingDotOrSpace},
};

// The name as UTF-8 bytes (for the rule's byte form).
inline std::string FileNameCaseUtf8(const std::wstring& name) {
    // Encodes one UTF-16 unit at a time, which suits the table because none of its names holds a
    // surrogate pair. A row with a character above U+FFFF would need the pair joined first.
    std::string out;
    for (wchar_t c : name) {
        auto u = static_cast<unsigned>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // Two bytes carry 5 and 6 bits. Superscript one, U+00B9: 0xB9 >> 6 is 2, giving 0xC2,
            // and the low six bits 0x39 give 0xB9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits. Superscript four, U+2074, gives 0xE2, 0x81, 0xB4.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}
