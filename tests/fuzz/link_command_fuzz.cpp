// A web address from the service and the browser's command from the
// registry (parts separated by "\n--\n"): the address must reach the browser
// as exactly one argument, itself, as the C runtime splits a command line.
#include "FuzzSupport.h"
#include "controls/LinkCommand.h"

namespace {

// The arguments of a command line by the Microsoft C runtime's rules
// (2n backslashes and a quote: n backslashes, quote toggles; 2n+1: n and a
// literal quote; "" inside quotes: a literal quote).
std::vector<std::wstring> SplitArguments(const std::wstring& line) {
    std::vector<std::wstring> args;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        if (i >= line.size()) return args;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == L'"') {
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2) {
                    arg += L'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg += L'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, L'\\');
                if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::wstring address = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::wstring command = fuzz::WideFromAnsi(rest);

    std::wstring cut = controls::CutBrowserCommand(command);
    FUZZ_CHECK(command.compare(0, cut.size(), cut) == 0);
    // Cut before the first quoted placeholder, else before the first bare one.
    FUZZ_CHECK(cut.find(L"\"%1\"") == std::wstring::npos);
    if (command.find(L"\"%1\"") == std::wstring::npos) FUZZ_CHECK(cut.find(L"%1") == std::wstring::npos);
    if (command.find(L"%1") == std::wstring::npos) FUZZ_CHECK(cut == command);
    if (cut != command) FUZZ_CHECK(command.compare(cut.size(), 2, L"%1") == 0 || command.compare(cut.size(), 4, L"\"%1\"") == 0);

    std::wstring line = L"untouched";
    bool made = controls::BrowserCommandLine(L"browser.exe", address, line);
    FUZZ_CHECK(made == (address.find_first_of(L"\"\r\n") == std::wstring::npos));
    if (!made) {
        FUZZ_CHECK(line == L"untouched");
        return 0;
    }
    std::vector<std::wstring> args = SplitArguments(line);
    FUZZ_CHECK(args.size() == 2 && args[0] == L"browser.exe" && args[1] == address);

    // The failed start's text, for any start result.
    int result = size >= 1 ? static_cast<int8_t>(data[0]) : 0;
    FUZZ_CHECK(!controls::LinkErrorText(result).empty());
    return 0;
}
