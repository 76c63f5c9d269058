// Helpers of the fuzz targets: the invariant check that stops the run, and
// the ways the programs turn outside bytes into text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A broken invariant is a finding: say which and stop (libFuzzer keeps the input).
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::fuzz::Fail(#condition, __FILE__, __LINE__))

inline std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// Bytes of the ANSI code page as the programs decode them (code page 949): a
// byte below 0x80 is that character, a higher byte leads a two-byte
// character with the byte after it (a last lone lead byte stands alone). So
// Hangul and every other unit from U+8000 up comes out of plain bytes.
inline std::wstring WideFromAnsi(std::string_view bytes) {
    std::wstring text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0x80 && i + 1 < bytes.size()) {
            text += static_cast<wchar_t>((lead << 8) | static_cast<unsigned char>(bytes[++i]));
        } else {
            text += static_cast<wchar_t>(lead);
        }
    }
    return text;
}

// UTF-16 little-endian units, as the system hands wide text (an odd last
// byte is dropped). Every 16-bit unit, lone surrogates too.
inline std::wstring WideFromUtf16(std::string_view bytes) {
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// Cuts one input into parts at a separator byte sequence the seeds use, so
// one input can carry several texts (e.g. a key and an ID).
inline std::string_view NextPart(std::string_view& rest, std::string_view separator = "\n--\n") {
    size_t at = rest.find(separator);
    std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + separator.size());
    return part;
}

inline bool Contains(const std::wstring& text, wchar_t c) { return text.find(c) != std::wstring::npos; }

}  // namespace fuzz
