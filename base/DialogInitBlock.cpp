/*
 * Walks the block record by record, checking the bytes left before each read.
 */
#include "DialogInitBlock.h"

namespace base {

bool ParseDialogInit(const void* bytes, size_t size, std::vector<DialogInitRecord>& records) {
    records.clear();
    const auto* p = static_cast<const unsigned char*>(bytes);
    size_t at = 0;
    auto word = [&](size_t offset) { return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8)); };
    for (;;) {
        if (!p || size - at < sizeof(uint16_t)) return false;  // no end mark
        uint16_t id = word(at);
        if (id == 0) return true;
        if (size - at < kDialogInitRecordHead) return false;
        DialogInitRecord record;
        record.controlId = id;
        record.message = word(at + 2);
        uint32_t length = static_cast<uint32_t>(word(at + 4)) | static_cast<uint32_t>(word(at + 6)) << 16;
        at += kDialogInitRecordHead;
        // Compared with the bytes left, not added to the position, as a huge length could wrap the
        // sum. With a length of 5 the first record runs from 0 to 13, and the next id is read
        // there.
        if (length > size - at) return false;
        record.data.assign(reinterpret_cast<const char*>(p + at), length);
        at += length;
        records.push_back(std::move(record));
    }
}

}  // namespace base
