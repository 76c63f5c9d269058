// A printer catalog file as the service sends it (UTF-16 with a byte-order
// mark, UTF-8 with one, or bytes of the ANSI code page), read the way the
// system's INI functions read it, through the cleaner's and the main
// program's catalog reading. Invariants: no list beyond the cap, reads
// bounded by it, and a valid entry names nothing outside its folder or key.
#include <cwchar>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cleaner/CatalogReader.h"
#include "cleaner/CleanerLogic.h"
#include "core/OsKind.h"

namespace {

// Folds ASCII letters alone, so the result does not depend on the locale. Section and key names go
// through it both when stored and when looked up.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

std::wstring Trim(const std::wstring& text) {
    size_t first = text.find_first_not_of(L" \t");
    // Without this test a blank text would reach substr with npos as its start, which throws.
    if (first == std::wstring::npos) return std::wstring();
    size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

// The INI functions' reading of a file: [sections] and key=value lines, names
// ignoring case, the first of a name counts, values trimmed and freed of one
// pair of surrounding double quotes, cut to the caller's length.
class CIniText : public ICatalogIni {
public:
    explicit CIniText(const std::wstring& text) {
        size_t start = 0;
        Section* current = nullptr;
        // With <= an empty text still makes one pass. A last line without a line break sets end to
        // the size and start to one past it, which ends the loop.
        while (start <= text.size()) {
            size_t end = text.find_first_of(L"\r\n", start);
            if (end == std::wstring::npos) end = text.size();
            std::wstring line = Trim(text.substr(start, end - start));
            // Moves on before the continue statements below, so a skipped line cannot hold the
            // loop in place. CR LF yields an extra empty line, which is skipped.
            start = end + 1;
            if (line.empty() || line[0] == L';') continue;
            if (line[0] == L'[') {
                // An unclosed heading takes the rest of the line as its name. For "[A]" the
                // bracket is at 2, so one character from position 1 is taken.
                size_t close = line.find(L']');
                m_sections.push_back(
                    {Lower(Trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1))), {}});
                // Taken anew after every push_back, because a growing vector moves its sections
                // and would leave the old pointer dangling.
                current = &m_sections.back();
                continue;
            }
            // Lines before the first heading belong to no section and are dropped.
            if (!current) continue;
            size_t equals = line.find(L'=');
            // A line without an equals sign becomes a key with an empty value: substr with npos as
            // its length takes the whole line.
            std::wstring key = Lower(Trim(line.substr(0, equals)));
            std::wstring value = equals == std::wstring::npos ? std::wstring() : Trim(line.substr(equals + 1));
            // The size test keeps a single quote character from counting as both ends of a pair.
            // Blanks inside the quotes survive, as the value is not trimmed again.
            if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
                value = value.substr(1, value.size() - 2);
            current->keys.push_back({key, value});
        }
    }
    std::wstring ReadText(const std::wstring& section, const std::wstring& key, const std::wstring& fallback,
                          size_t maxChars) override {
        ++reads;
        const std::wstring* value = Find(section, key);
        // The fallback serves when the key is not found; a key with an empty value returns the
        // empty text. The cut applies to the fallback too.
        return (value ? *value : fallback).substr(0, maxChars);
    }
    unsigned ReadNumber(const std::wstring& section, const std::wstring& key, unsigned fallback) override {
        ++reads;
        const std::wstring* value = Find(section, key);
        if (!value) return fallback;
        // A value that does not start with a number reads as 0, not as the fallback.
        return static_cast<unsigned>(std::wcstoul(value->c_str(), nullptr, 10));
    }
    // Counts both kinds of read, found or not. The fuzz target compares it with the cap and resets
    // it between checks.
    int reads = 0;

private:
    struct Section {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> keys;
    };
    // The returned pointer goes into m_sections, which is filled by the constructor and not
    // changed afterwards, so it stays valid as long as the object.
    const std::wstring* Find(const std::wstring& section, const std::wstring& key) const {
        const std::wstring s = Lower(section), k = Lower(key);
        for (const Section& each : m_sections) {
            if (each.name != s) continue;
            for (const auto& pair : each.keys)
                if (pair.first == k) return &pair.second;
            return nullptr;  // the first section of the name counts
        }
        return nullptr;
    }
    std::vector<Section> m_sections;
};

std::wstring Decode(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The size is tested first so that the two mark bytes can be read. Input without the FF FE
    // mark, including text with a UTF-8 mark, is decoded as ANSI bytes.
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return fuzz::WideFromUtf16(bytes.substr(2));
    return fuzz::WideFromAnsi(bytes);
}

// A name joined to a folder names a file of that folder and nothing else,
// on every Windows.
bool InsideOneName(const std::wstring& name) {
    if (name.empty()) return false;
    for (wchar_t c : name)
        if (c < 0x20 || std::wcschr(L"\\/:*?<>\"|", c)) return false;
    // Covers "." and "..", which would name the folder itself or its parent.
    if (name.find_first_not_of(L". ") == std::wstring::npos) return false;
    // Windows drops dots and blanks at the end of a name, so "a.inf." would reach the file
    // "a.inf".
    if (name.back() == L'.' || name.back() == L' ') return false;
    // Device names count even with an extension: "nul.txt" has the stem "nul". Blanks before the
    // dot are removed as well, so "CON .txt" is caught.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    std::wstring upper;
    for (wchar_t c : stem) upper += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (upper == device) return false;
    // Ports are a three-letter name and one digit, where the superscripts 1, 2 and 3 (0xB9, 0xB2,
    // 0xB3) count as digits. "COM10" has five characters and passes.
    if (upper.size() == 4 && (upper.compare(0, 3, L"COM") == 0 || upper.compare(0, 3, L"LPT") == 0) &&
        ((upper[3] >= L'0' && upper[3] <= L'9') || upper[3] == 0xB9 || upper[3] == 0xB2 || upper[3] == 0xB3))
        return false;
    return true;
}

// The folder must end with a backslash. The tail has to equal rest exactly, so a path builder that
// altered the name fails here, and so does one that returned an empty path.
bool InsideFolder(const std::wstring& path, const std::wstring& folder, const std::wstring& rest, bool nested) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    std::wstring tail = path.substr(folder.size());
    if (tail != rest) return false;
    size_t start = 0;
    for (;;) {
        size_t end = tail.find(L'\\', start);
        if (end != std::wstring::npos && !nested) return false;
        // Each part between backslashes must pass by itself. "A\B" is checked as "A" and "B"; a
        // doubled or closing backslash leaves an empty part, which is refused.
        if (!InsideOneName(tail.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)))
            return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// A key name below its parent: no part climbs out or is empty.
bool InsideKey(const std::wstring& name, bool nested) {
    if (name.empty() || name.find_first_of(L"/:*?") != std::wstring::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find(L'\\', start);
        if (end != std::wstring::npos && !nested) return false;
        std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // A backslash at the start, at the end or doubled gives an empty part.
        if (part.empty() || part == L"." || part == L"..") return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// Both forms mean that the catalog gives no value, so there is no path or key to check.
bool Named(const std::wstring& value) { return !value.empty() && value != CATALOG_NOT_FOUND; }

// Runs the cleaner's own path and key builders on fixed folders and judges the results by the
// separate rules above, so a gap in the cleaner's validation stops the run.
void CheckValidEntry(const CCatalogEntry& e) {
    const std::wstring folder = L"C:\\WINDOWS\\system32\\spool\\DRIVERS\\W32X86\\3\\";
    const std::wstring pattern = PrefixFilePattern(folder, e.m_strPrefixName);
    FUZZ_CHECK(!pattern.empty());
    // The last three characters are the "*.*" checked next; what stands before them must be the
    // folder and the prefix. An empty prefix fails, as it would match every file in the folder.
    FUZZ_CHECK(InsideFolder(pattern.substr(0, pattern.size() - 3), folder, e.m_strPrefixName, false));
    FUZZ_CHECK(pattern.compare(pattern.size() - 3, 3, L"*.*") == 0);
    // No Named test comes first here or for the checksum id below: a valid entry must have both.
    FUZZ_CHECK(InsideKey(e.m_strPnpId, false));
    const std::wstring enumKey = L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM";
    FUZZ_CHECK(KeyBelow(enumKey, e.m_strPnpId, false) == enumKey + L"\\" + e.m_strPnpId);
    FUZZ_CHECK(InsideKey(e.m_strChksumId, true));
    if (Named(e.m_strInfFile))
        for (const std::wstring& name : SplitCatalogList(e.m_strInfFile, L", "))
            FUZZ_CHECK(InsideFolder(FileInFolder(L"C:\\WINDOWS\\Inf\\", name), L"C:\\WINDOWS\\Inf\\", name, false));
    if (Named(e.m_strIconName))
        for (const std::wstring& name : SplitCatalogList(e.m_strIconName, L",")) {
            std::wstring path = ShortcutPath(L"C:\\Desktop\\", name);
            FUZZ_CHECK(InsideFolder(path, L"C:\\Desktop\\", name + L".LNK", false));
        }
    // Menu folders may lie inside one another, so backslashes are allowed, but each part must
    // still be a proper name.
    if (Named(e.m_strFolderName))
        for (const std::wstring& name : SplitCatalogList(e.m_strFolderName, L","))
            FUZZ_CHECK(InsideFolder(MenuFolderPath(L"C:\\Programs\\", name), L"C:\\Programs\\", name, true));
    for (const std::wstring& id : UsbIdList(e.m_strVidPid)) FUZZ_CHECK(InsideKey(id, false));
    if (Named(e.m_strUninstallKey)) FUZZ_CHECK(InsideKey(e.m_strUninstallKey, false));
    if (Named(e.m_strPrintProcessor)) FUZZ_CHECK(InsideKey(e.m_strPrintProcessor, false));
    if (Named(e.m_strLanguageMonitor))
        for (const std::wstring& name : SplitCatalogList(e.m_strLanguageMonitor, L","))
            FUZZ_CHECK(InsideKey(name, false));
    // The USB class is left unchecked for an LPT printer.
    if (e.m_nPortType != PORT_TYPE_LPT && Named(e.m_strUsbClass)) FUZZ_CHECK(InsideKey(e.m_strUsbClass, true));
    FUZZ_CHECK(UnsafeCatalogValues(e).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIniText ini(Decode(data, size));

    std::vector<std::wstring> names;
    bool complete = LoadPrinterList(ini, names);
    FUZZ_CHECK(names.size() <= size_t(kMaxCatalogEntries));
    // Has to come before IsCompleteCatalog, which reads through the same object and would add to
    // the count.
    FUZZ_CHECK(ini.reads <= kMaxCatalogEntries + 1);
    // A list can be incomplete and still hold names, but a complete one may not be empty.
    FUZZ_CHECK(!complete || !names.empty());
    FUZZ_CHECK(IsCompleteCatalog(ini) == complete);
    for (const std::wstring& name : names) FUZZ_CHECK(!name.empty() && name != CATALOG_NOT_FOUND);

    // Drops the reads counted so far, so that the lookup is measured alone.
    ini.reads = 0;
    FUZZ_CHECK(!CatalogListsName(ini, L""));
    FUZZ_CHECK(ini.reads <= kMaxCatalogEntries + 1);

    // The entries of the first names, on a system of each family.
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        // The family is set before every read, so no entry is read under the setting left by the
        // one before.
        for (OsFamily family : {OSF_WIN98, OSF_WINXP}) {
            SetCurrentOsFamily(family);
            CCatalogEntry entry;
            // Neither 0 nor 1, so a read that returns without setting the flag fails the check
            // below, even when it reports Unsupported.
            int valid = 7;
            std::vector<std::wstring> refused;
            CatalogRead read = ReadCatalogFields(ini, names[i], entry, valid, &refused);
            FUZZ_CHECK(valid == 0 || valid == 1);
            if (read == CatalogRead::Unsupported) continue;
            // A refused value must make the entry invalid. The reverse is not required: an entry
            // may be invalid with nothing listed as refused.
            FUZZ_CHECK(refused.empty() || valid == 0);
            if (valid) CheckValidEntry(entry);
        }
    }
    return 0;
}
