// The update manager's outside texts: its command line (as the main program
// writes it, or anything else), a downloaded file's name and first bytes, and
// the publisher setting. Parts are separated by "\n--\n".
#include <algorithm>

#include "FuzzSupport.h"
#include "updater/UpdateLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::wstring commandLine = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::wstring fileName = fuzz::WideFromAnsi(fuzz::NextPart(rest));
    std::string head(fuzz::NextPart(rest));
    std::wstring setting = fuzz::WideFromAnsi(rest);

    std::wstring version;
    bool marked = upd::VersionFromCommandLine(commandLine, version);
    FUZZ_CHECK(marked == (commandLine.find(upd::kCommandMarker) != std::wstring::npos));
    if (marked) FUZZ_CHECK(version.size() < commandLine.size());
    // The line the main program writes gives back its version.
    std::wstring again;
    FUZZ_CHECK(upd::VersionFromCommandLine(std::wstring(upd::kCommandMarker) + L" " + fileName, again));
    FUZZ_CHECK(again == fileName);

    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    bool needs = upd::NeedsSignature(fileName, bytes, head.size());
    if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') FUZZ_CHECK(needs);
    // Trailing dots and spaces do not hide an extension.
    FUZZ_CHECK(upd::NeedsSignature(fileName + L". .", bytes, head.size()) == needs);
    FUZZ_CHECK(upd::NeedsSignature(fileName + L".exe", bytes, head.size()));
    FUZZ_CHECK(upd::NeedsSignature(fileName + L".DlL", bytes, head.size()));

    int bad = -1;
    std::vector<upd::Thumbprint> publishers = upd::ParsePublishers(setting, &bad);
    FUZZ_CHECK(bad >= 0 && static_cast<size_t>(bad) + publishers.size() <= setting.size() + 1);
    FUZZ_CHECK(publishers.size() * 40 <= setting.size());
    // Written out and read again, the thumbprints come back, none refused.
    std::wstring written;
    for (const upd::Thumbprint& t : publishers) {
        std::wstring text = upd::ThumbprintText(t);
        FUZZ_CHECK(text.size() == 40);
        written += text + L";";
    }
    int badAgain = -1;
    FUZZ_CHECK(upd::ParsePublishers(written, &badAgain) == publishers);
    FUZZ_CHECK(badAgain == 0);

    // A download result's message: none for success or cancel.
    int result = SVC_OK + (size >= 1 ? data[0] % 24 : 0);
    unsigned message = upd::MessageForResult(result);
    if (result == SVC_OK || result == SVC_CANCELLED) FUZZ_CHECK(message == 0);
    return 0;
}
