// The block of dialog initialisation data (resource type 240, numbered like
// its dialog): per control a record of the control's id, the message that
// hands the data to it, the data's length in bytes and the data; a zero id
// ends the list. Plain bytes, no Windows header: this file also builds
// natively (and is fuzzed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

constexpr uint16_t kDialogInitResourceType = 240;
// The record's data is a control's saved property stream.
constexpr uint16_t kDialogInitLoadFromStream = 0x0376;
// Bytes of a record's head: id and message (16 bits each), length (32 bits),
// all little-endian.
constexpr size_t kDialogInitRecordHead = 8;

struct DialogInitRecord {
    uint16_t controlId = 0;
    uint16_t message = 0;
    std::string data;
};

// The records of a block up to its end mark. False, with the records read
// so far, when a record runs past the block or the end mark is missing.
bool ParseDialogInit(const void* bytes, size_t size, std::vector<DialogInitRecord>& records);

}  // namespace base
