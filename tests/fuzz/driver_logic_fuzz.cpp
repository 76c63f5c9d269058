// The newer-driver answer's five texts (languages "code=name&...", versions,
// methods, test pages, driver numbers; parts separated by "\n--\n") and the
// file names and links the service gives for downloads. An entry per version;
// a file name is either refused or a plain name inside the download folder.
#include "FuzzSupport.h"
#include "wizard/DriverLogic.h"

namespace {

void CheckPlain(const std::wstring& name) {
    if (name.empty()) return;
    FUZZ_CHECK(name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos);
    FUZZ_CHECK(name != L"." && name != L"..");
    FUZZ_CHECK(name.back() != L'.' && name.back() != L' ');
    for (wchar_t c : name) FUZZ_CHECK(c >= 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::wstring parts[5];
    for (std::wstring& part : parts) part = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::wstring name = fuzz::WideFromAnsi(rest);

    std::vector<DriverEntry> entries = DriverEntries(parts[0], parts[1], parts[2], parts[3], parts[4]);
    std::vector<std::wstring> versions = SplitList(parts[1], L'&');
    FUZZ_CHECK(entries.size() == versions.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(entries[i].version == versions[i]);
        FUZZ_CHECK(!fuzz::Contains(entries[i].language, L'&') && !fuzz::Contains(entries[i].languageName, L'&'));
        FUZZ_CHECK(!fuzz::Contains(entries[i].language, L'='));
        FUZZ_CHECK(!fuzz::Contains(entries[i].method, L'&') && !fuzz::Contains(entries[i].driverNo, L'&'));
        FUZZ_CHECK(entries[i].testPage == 0 || entries[i].testPage == 1);
    }
    // Splitting and joining again gives the text back.
    std::vector<std::wstring> keys, values;
    SplitList(parts[0], L'&', L'=', keys, values);
    FUZZ_CHECK(keys.size() == values.size());
    std::wstring joined;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) joined += L'&';
        joined += keys[i];
        // The piece had a key separator when the text has one right here.
        size_t at = joined.size();
        if (at < parts[0].size() && parts[0][at] == L'=') joined += L'=' + values[i];
    }
    FUZZ_CHECK(joined == parts[0]);

    std::wstring plain = PlainFileName(name);
    FUZZ_CHECK(plain.empty() || plain == name);
    CheckPlain(plain);
    std::wstring linked = LinkFileName(name);
    CheckPlain(linked);
    if (!linked.empty()) FUZZ_CHECK(name.size() >= linked.size() && name.compare(name.size() - linked.size(), linked.size(), linked) == 0);

    // Every restart choice has its four texts.
    RebootChoiceTexts texts = RebootChoice(size >= 1 ? static_cast<int8_t>(data[0]) : 0);
    FUZZ_CHECK(texts.title && texts.now && texts.later && texts.cancel);
    return 0;
}
