// The file of remembered support answers, as read back from the program
// folder: a file either reads whole or not at all, every answer it yields is
// one the pages would have kept, what it reads writes back to a file that
// reads the same, and the store never grows past its bound. The same bytes as
// an answer line are checked against every remembered page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wizard/AnswerStoreFormat.h"

#define STORE_CHECK(condition)                                                                 \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace {

const char* const kPages[] = {"IsSupportedPrinter_3.0.0_.asp", "GetDriverNameList_3.0.0.asp", "GetDriverName_3.0.0.asp",
                              "GetUSBPortName_3.0.0.asp",      "GetUSBPrinterInfo_3.0.0.asp", "SaveLog_3.1.0.asp"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as an answer the service sent.
    std::vector<answers::Entry> kept;
    for (const char* page : kPages) {
        bool whole = answers::IsWholeAnswer(page, bytes);
        answers::Entry entry{page, "?printerinfo=X", bytes, {2026, 12, 18}};
        bool remembered = answers::Remember(kept, entry, 2);
        STORE_CHECK(remembered == (whole && bytes.size() <= answers::kMaxAnswerBytes));
        STORE_CHECK(kept.size() <= 2);
        if (remembered) STORE_CHECK(answers::Find(kept, page, "?printerinfo=X")->answer == bytes);
    }

    // The bytes as a store file.
    std::vector<answers::Entry> entries;
    if (!answers::Read(bytes, entries)) {
        STORE_CHECK(entries.empty());
        return 0;
    }
    STORE_CHECK(entries.size() <= answers::kCapacity);
    for (const answers::Entry& e : entries) STORE_CHECK(answers::IsWholeAnswer(e.page, e.answer));
    const std::string written = answers::Write(entries);
    std::vector<answers::Entry> again;
    STORE_CHECK(answers::Read(written, again));
    STORE_CHECK(answers::Write(again) == written);
    std::vector<answers::Entry> small = entries;
    for (const answers::Entry& e : entries) answers::Remember(small, e, 1);
    STORE_CHECK(small.size() <= 1);
    return 0;
}
