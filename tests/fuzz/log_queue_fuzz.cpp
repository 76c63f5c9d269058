// The queue file of log records waiting for the web service, as read back
// from the program folder: a file either reads whole or not at all, what it
// reads writes back to a file that reads the same, and a full queue never
// grows past its bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/LogQueueFormat.h"

#define LOGQ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<logq::Record> records;
    if (!logq::Read(bytes, records)) {
        LOGQ_CHECK(records.empty());
        return 0;
    }
    LOGQ_CHECK(records.size() <= logq::kCapacity);
    const std::string written = logq::Write(records);
    std::vector<logq::Record> again;
    LOGQ_CHECK(logq::Read(written, again));
    LOGQ_CHECK(again == records);
    LOGQ_CHECK(logq::Write(again) == written);

    // A record more, into a small queue.
    logq::Record extra = records.empty() ? logq::Record{} : records.back();
    extra.detail += bytes.substr(0, 64);
    size_t before = records.size();
    size_t dropped = logq::Add(records, extra, 3);
    LOGQ_CHECK(records.size() <= 3);
    LOGQ_CHECK(before + 1 - dropped == records.size());
    for (const logq::Record& r : records) LOGQ_CHECK(r.detail.size() <= logq::kMaxFieldBytes);
    return 0;
}
