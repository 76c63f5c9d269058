// A version text from the service (ANSI bytes) before it goes on the update
// manager's command line: a plain one is one argument that the manager reads
// back unchanged; anything that could split the line or name a path is refused.
#include "FuzzSupport.h"
#include "core/VersionText.h"
#include "updater/UpdateLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring version = fuzz::WideFromAnsi(fuzz::Bytes(data, size));
    bool plain = IsPlainVersionText(version);
    if (version.empty()) FUZZ_CHECK(!plain);
    if (!plain) return 0;
    FUZZ_CHECK(version.find_first_of(L" \t\"\\/:%&|<>^\r\n") == std::wstring::npos);
    for (wchar_t c : version) FUZZ_CHECK(c > 0x20 && c < 0x7F);
    std::wstring back;
    FUZZ_CHECK(upd::VersionFromCommandLine(std::wstring(upd::kCommandMarker) + L" " + version, back));
    FUZZ_CHECK(back == version);
    return 0;
}
