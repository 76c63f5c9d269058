// The names of ZIP entries as text: decoding the stored bytes (UTF-8 when the
// entry says so, else the ANSI code page) and the key under which Windows
// opens the file a name stands for, to find two entries for one file. No
// Windows header: the system's part sits behind INameSystem, and this file
// also builds natively (and is fuzzed). The name check itself is ZipFormat's.
#pragma once
#include <string>
#include <string_view>

#include "ZipFormat.h"

namespace zip {

// What names need of the system.
class INameSystem {
public:
    virtual ~INameSystem() = default;
    // The bytes as text of the ANSI code page; false when they are not valid
    // text there.
    virtual bool FromAnsi(std::string_view bytes, std::wstring& text) const = 0;
    // The text upper-cased as the file system compares names; the text itself
    // when it cannot be.
    virtual std::wstring UpperCase(const std::wstring& text) const = 0;
};

// Well-formed UTF-8 as UTF-16 units (a character beyond U+FFFF as a surrogate
// pair). False for anything else: a cut or stray sequence, an overlong form,
// a surrogate or a value beyond U+10FFFF. A zero byte is the character U+0000.
bool Utf8ToUtf16(std::string_view bytes, std::wstring& text);

// The entry's name as text; raises CZipException (UnsafeName) when the bytes
// are not valid in their code page. An empty name stays empty.
std::wstring DecodeEntryName(const ZipEntry& entry, const INameSystem& system);

// The file a (safe) entry name opens, as Windows sees it: case does not
// count, either slash separates, empty components and trailing dots and
// spaces of a component are dropped. Components are joined by "\".
std::wstring FileKey(const std::wstring& name, const INameSystem& system);

}  // namespace zip
