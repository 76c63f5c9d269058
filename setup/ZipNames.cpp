/*
 * Turns the stored bytes of an entry name into UTF-16 text, and reduces such text to a key by
 * which names compare equal when they differ only in case, kind of slash or trailing dots and
 * spaces. DecodeEntryName picks the decoder by the entry's flag, and FileKey then works on decoded
 * text. No state is kept; what depends on Windows goes through the INameSystem passed in.
 */
#include "ZipNames.h"

#include <cstdint>

#include "ZipErrors.h"

namespace zip {

// On false, text still holds what was decoded before the bad sequence, so it must not be used.
bool Utf8ToUtf16(std::string_view bytes, std::wstring& text) {
    text.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        unsigned char lead = p[i];
        if (lead < 0x80) {
            text += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // Lengths and the range of the second byte by lead byte: the
        // well-formed sequences of the Unicode standard (no overlong form, no
        // surrogate, nothing beyond U+10FFFF).
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        uint32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (size - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char c = p[i + k];
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
            value = (value << 6) | (c & 0x3F);
        }
        if (value >= 0x10000) {
            // F0 9F 98 80 gives 0x1F600; less 0x10000 that is 0xF600, whose upper bits 0x3D and
            // lower ten bits 0x200 make the pair D83D DE00.
            value -= 0x10000;
            text += static_cast<wchar_t>(0xD800 + (value >> 10));
            text += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
        } else {
            text += static_cast<wchar_t>(value);
        }
        i += length;
    }
    return true;
}

std::wstring DecodeEntryName(const ZipEntry& entry, const INameSystem& system) {
    // Returned before the conversion because FromAnsi may report empty input as a failure.
    if (entry.name.empty()) return std::wstring();
    std::wstring name;
    bool valid = (entry.flags & kFlagUtf8) ? Utf8ToUtf16(entry.name, name) : system.FromAnsi(entry.name, name);
    if (!valid)
        throw CZipException(CZipException::UnsafeName,
                            "entry \"" + entry.name + "\": name is not valid text of its code page");
    return name;
}

std::wstring FileKey(const std::wstring& name, const INameSystem& system) {
    std::wstring key, component;
    // Ends a component. One that is empty after trimming adds no separator, so "Docs//Read.txt. "
    // becomes "Docs\Read.txt" and then "DOCS\READ.TXT". A ".." would vanish too, so names must be
    // checked beforehand.
    auto flush = [&]() {
        while (!component.empty() && (component.back() == L'.' || component.back() == L' ')) component.pop_back();
        if (component.empty()) return;
        if (!key.empty()) key += L'\\';
        key += component;
        component.clear();
    };
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\')
            flush();
        else
            component += c;
    }
    flush();
    if (key.empty()) return key;
    return system.UpperCase(key);
}

}  // namespace zip
