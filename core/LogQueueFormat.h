// The queue of log records that could not be sent to the web service, and
// its file: a first line "KT204 LOGQUEUE 1", one line per record, oldest
// first, and a last line "END" with the number of records. A file that is
// not whole in every part is refused as a whole. Texts are UTF-8. Plain
// logic on bytes; no Windows header.
#pragma once
#include <string>
#include <vector>

namespace logq {

// A SaveLog request as it was made: the detail already carries the job
// counter of its time.
struct Record {
    std::string userKey, driverName, detail, language;
    int group = 0, detailClass = 0;
    bool operator==(const Record& other) const {
        return userKey == other.userKey && driverName == other.driverName && detail == other.detail &&
               language == other.language && group == other.group && detailClass == other.detailClass;
    }
};

// The records a queue holds at most; a full queue drops its oldest.
constexpr size_t kCapacity = 100;
// A field longer than this is refused (a record no page would take).
constexpr size_t kMaxFieldBytes = 4096;
// A file longer than this is not read.
constexpr size_t kMaxFileBytes = (kCapacity + 2) * 6 * (kMaxFieldBytes + 16);

std::string Write(const std::vector<Record>& records);
// False (and records empty) for anything but a whole queue file.
bool Read(const std::string& bytes, std::vector<Record>& records);

// Appends the record; the oldest ones go while more than `capacity` would
// wait. Returns the number dropped.
size_t Add(std::vector<Record>& records, const Record& record, size_t capacity = kCapacity);
// Cuts a field to kMaxFieldBytes (at a UTF-8 character boundary).
std::string Bounded(const std::string& field);

}  // namespace logq
