// A dialog-init block as the resource module holds it. The records read must
// be exactly the block's first bytes written again, and never reach past it.
#include <cstring>

#include "FuzzSupport.h"
#include "base/DialogInitBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<base::DialogInitRecord> records;
    bool whole = base::ParseDialogInit(data, size, records);
    std::string written;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) written += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    for (const base::DialogInitRecord& record : records) {
        FUZZ_CHECK(record.controlId != 0);
        put(record.controlId, 2);
        put(record.message, 2);
        put(static_cast<uint32_t>(record.data.size()), 4);
        written += record.data;
    }
    if (whole) written += std::string(2, '\0');
    FUZZ_CHECK(written.size() <= size);
    FUZZ_CHECK(std::memcmp(written.data(), data, written.size()) == 0);
    // A complete block read again gives the same records.
    if (whole) {
        std::vector<base::DialogInitRecord> again;
        FUZZ_CHECK(base::ParseDialogInit(written.data(), written.size(), again));
        FUZZ_CHECK(again.size() == records.size());
    }
    return 0;
}
