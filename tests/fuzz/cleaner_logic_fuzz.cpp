// The cleaner's command line (as the main program writes it, /d"NAME", or
// anything else) and catalog values checked before they name a file, folder
// or key to delete. Parts are separated by "\n--\n".
#include "FuzzSupport.h"
#include "cleaner/CleanerLogic.h"

namespace {

bool PlainPart(const std::wstring& part) {
    return !part.empty() && part != L"." && part != L".." && part.find_first_of(L"\\/:*?") == std::wstring::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::wstring arguments = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::wstring value = fuzz::WideFromAnsi(rest);

    std::wstring entry = L"untouched";
    bool command = ParseCleanerCommandLine(arguments, entry);
    FUZZ_CHECK(command == (arguments.find(L"/d") != std::wstring::npos));
    if (!command) FUZZ_CHECK(entry == L"untouched");
    if (command && arguments.find(L'"') != std::wstring::npos && arguments.find(L'"', arguments.find(L"/d")) != std::wstring::npos)
        FUZZ_CHECK(!fuzz::Contains(entry, L'"'));
    // The line the main program writes gives back a name without quotes.
    if (!fuzz::Contains(value, L'"')) {
        std::wstring name;
        FUZZ_CHECK(ParseCleanerCommandLine(L"/d\"" + value + L"\"", name) && name == value);
    }

    if (IsPlainName(value)) FUZZ_CHECK(PlainPart(value));
    if (IsNestedName(value)) {
        size_t start = 0;
        for (;;) {
            size_t end = value.find(L'\\', start);
            FUZZ_CHECK(PlainPart(value.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
    }
    if (IsFullPath(value)) {
        bool drive = value.size() > 3 && value[1] == L':' && value[2] == L'\\';
        bool share = value.size() > 2 && value[0] == L'\\' && value[1] == L'\\';
        FUZZ_CHECK(drive || share);
        FUZZ_CHECK(IsNestedName(value.substr(drive ? 3 : 2)));
        FUZZ_CHECK(value.find(L"\\..\\") == std::wstring::npos && value.find_first_of(L"*?/") == std::wstring::npos);
    }

    // The caption's version text from the program's version numbers.
    auto number = [&](size_t at) {
        unsigned long v = 0;
        for (size_t i = at; i < at + 4 && i < size; ++i) v = (v << 8) | data[i];
        return v;
    };
    std::wstring caption = CleanerVersionText(number(0), number(4));
    FUZZ_CHECK(caption.size() >= 6 && caption.compare(0, 2, L"(V") == 0 && caption.back() == L')');
    return 0;
}
