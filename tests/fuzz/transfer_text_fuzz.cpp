// What the transfer window takes from a response: the Content-Disposition
// header (bytes of the ANSI code page, as WinINet hands them on) and the body
// of a text answer, read in chunks whose size the first byte picks.
// Invariants: a name kept is one plain file name of the destination folder;
// the answer is the body's first line, without its line feed, within the cap.
#include <algorithm>
#include <cwchar>
#include <string>

#include "FuzzSupport.h"
#include "service/TransferText.h"

namespace {

bool PlainName(const std::wstring& name) {
    for (wchar_t c : name)
        if (c < 0x20 || std::wcschr(L"\\/:*?<>\"|", c)) return false;
    if (name.find_first_not_of(L". ") == std::wstring::npos) return false;
    if (name.back() == L'.' || name.back() == L' ') return false;
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (stem == device) return false;
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
        ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == 0xB9 || stem[3] == 0xB2 || stem[3] == 0xB3))
        return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = fuzz::Bytes(data, size);

    bool refused = false;
    std::wstring header = fuzz::WideFromAnsi(bytes);
    std::wstring name = svc::DispositionFileName(header, refused);
    if (refused) FUZZ_CHECK(name.empty());
    if (!name.empty()) {
        FUZZ_CHECK(PlainName(name));
        FUZZ_CHECK(name.find(L"filename=") == std::wstring::npos);
    }
    if (header.empty()) FUZZ_CHECK(name.empty() && !refused);

    const size_t chunk = size ? 1 + data[0] % 97 : 1;
    std::string answer;
    bool complete = false;
    size_t consumed = 0;
    while (consumed < bytes.size() && !complete) {
        size_t take = std::min(chunk, bytes.size() - consumed);
        complete = svc::AddAnswerChunk(answer, bytes.data() + consumed, take);
        consumed += take;
    }
    std::string line = bytes.substr(0, bytes.find('\n'));
    if (line.size() > svc::kMaxAnswerLine) line.resize(svc::kMaxAnswerLine);
    FUZZ_CHECK(answer == line);
    FUZZ_CHECK(answer.find('\n') == std::string::npos);
    FUZZ_CHECK(complete == (bytes.find('\n') != std::string::npos || line.size() >= svc::kMaxAnswerLine));
    return 0;
}
