// An entry name as a ZIP file stores it: the first byte is the entry's flag
// byte (bit 3 set: the UTF-8 flag, bit 11 of the flags), the rest the name's
// bytes. Decoding must accept exactly the well-formed UTF-8 and give back its
// bytes when encoded again; the file key must be one canonical form.
#include "FuzzSupport.h"
#include "setup/ZipErrors.h"
#include "setup/ZipNames.h"

namespace {

// Stand-in for the system's side: a double-byte code page of the shape of
// code page 949 (fuzz::WideFromAnsi) and ASCII upper case.
class CFakeSystem : public zip::INameSystem {
public:
    bool FromAnsi(std::string_view bytes, std::wstring& text) const override {
        text = fuzz::WideFromAnsi(bytes);
        return true;
    }
    std::wstring UpperCase(const std::wstring& text) const override {
        std::wstring upper(text);
        for (wchar_t& c : upper)
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        return upper;
    }
};

// The reference: decode each sequence leniently, then ask whether the bytes
// were the one shortest encoding of a scalar value.
bool ReferenceUtf8(std::string_view bytes, std::vector<uint32_t>& values) {
    values.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        unsigned char lead = p[i];
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (!length || bytes.size() - i < length) return false;
        uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        size_t shortest = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        if (shortest != length || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        values.push_back(value);
        i += length;
    }
    return true;
}

std::string Utf8FromUtf16(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]) & 0xFFFF;
        FUZZ_CHECK(static_cast<uint32_t>(text[i]) <= 0xFFFF);  // UTF-16 units only
        if (c >= 0xD800 && c <= 0xDBFF) {
            FUZZ_CHECK(i + 1 < text.size());
            uint32_t low = static_cast<uint32_t>(text[++i]);
            FUZZ_CHECK(low >= 0xDC00 && low <= 0xDFFF);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        } else {
            FUZZ_CHECK(!(c >= 0xDC00 && c <= 0xDFFF));
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void CheckKey(const std::wstring& name, const zip::INameSystem& system) {
    std::wstring key = zip::FileKey(name, system);
    FUZZ_CHECK(!fuzz::Contains(key, L'/'));
    if (key.empty()) return;
    FUZZ_CHECK(key.front() != L'\\' && key.back() != L'\\');
    FUZZ_CHECK(key.find(L"\\\\") == std::wstring::npos);
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find(L'\\', start);
        if (end == std::wstring::npos) end = key.size();
        FUZZ_CHECK(end > start);
        FUZZ_CHECK(key[end - 1] != L'.' && key[end - 1] != L' ');
        start = end + 1;
    }
    // One canonical form: the key is its own key, whichever slash and case
    // the name used.
    FUZZ_CHECK(zip::FileKey(key, system) == key);
    std::wstring slashed(name);
    for (wchar_t& c : slashed)
        if (c == L'\\') c = L'/';
    FUZZ_CHECK(zip::FileKey(slashed, system) == key);
    FUZZ_CHECK(zip::FileKey(system.UpperCase(name), system) == key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CFakeSystem system;
    zip::ZipEntry entry;
    entry.flags = (data[0] & 0x08) ? zip::kFlagUtf8 : 0;
    entry.name = fuzz::Bytes(data + 1, size - 1);

    std::wstring text;
    std::vector<uint32_t> values;
    bool valid = zip::Utf8ToUtf16(entry.name, text);
    FUZZ_CHECK(valid == ReferenceUtf8(entry.name, values));
    if (valid) FUZZ_CHECK(Utf8FromUtf16(text) == entry.name);

    std::wstring name;
    bool refused = false;
    try {
        name = zip::DecodeEntryName(entry, system);
    } catch (const CZipException& e) {
        FUZZ_CHECK(e.m_cause == CZipException::UnsafeName);
        refused = true;
    }
    if (entry.flags & zip::kFlagUtf8) {
        FUZZ_CHECK(refused == !valid);
        if (!refused) FUZZ_CHECK(name == text);
    } else {
        FUZZ_CHECK(!refused && name == fuzz::WideFromAnsi(entry.name));
    }
    FUZZ_CHECK(entry.name.empty() == name.empty() || refused);
    if (!refused) CheckKey(name, system);
    return 0;
}
