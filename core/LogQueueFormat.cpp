/*
 * Converts the queue to text and back, and bounds its size. Add applies the field and count limits
 * that Read enforces, so with the default capacity a queue built by Add stays within them after
 * Write.
 */
#include "LogQueueFormat.h"

#include "RecordText.h"

namespace logq {

namespace {

const char kHeader[] = "KT204 LOGQUEUE 1";
const char kRecordTag[] = "R";
const char kEndTag[] = "END";

}  // namespace

std::string Write(const std::vector<Record>& records) {
    std::string text = std::string(kHeader) + "\n";
    for (const Record& r : records)
        text += rec::JoinLine({kRecordTag, std::to_string(r.group), std::to_string(r.detailClass), r.userKey,
                               r.driverName, r.detail, r.language});
    // The count lets Read notice missing lines; a file cut off earlier lacks this line altogether.
    text += rec::JoinLine({kEndTag, std::to_string(records.size())});
    return text;
}

bool Read(const std::string& bytes, std::vector<Record>& records) {
    records.clear();
    std::vector<std::string> lines;
    if (bytes.size() > kMaxFileBytes || !rec::SplitLines(bytes, lines) || lines.size() < 2 || lines[0] != kHeader)
        return false;
    // Filled separately, so a failure halfway leaves the caller's list empty.
    std::vector<Record> read;
    // Stops before the last line, which must be the end tag: with four lines, 1 and 2 are records.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::vector<std::string> f = rec::SplitFields(lines[i]);
        Record r;
        if (f.size() != 7 || f[0] != kRecordTag || !rec::ParseNumber(f[1], r.group) ||
            !rec::ParseNumber(f[2], r.detailClass))
            return false;
        std::string* texts[] = {&r.userKey, &r.driverName, &r.detail, &r.language};
        for (size_t t = 0; t < 4; ++t)
            if (!rec::UnescapeField(f[3 + t], *texts[t]) || texts[t]->size() > kMaxFieldBytes) return false;
        read.push_back(r);
    }
    std::vector<std::string> end = rec::SplitFields(lines.back());
    int count = -1;
    if (end.size() != 2 || end[0] != kEndTag || !rec::ParseNumber(end[1], count) ||
        static_cast<size_t>(count) != read.size() || read.size() > kCapacity)
        return false;
    records = std::move(read);
    return true;
}

size_t Add(std::vector<Record>& records, const Record& record, size_t capacity) {
    // One overlong field would make Read refuse the whole file, so the copy is cut before it is
    // stored.
    Record bounded = record;
    for (std::string* text : {&bounded.userKey, &bounded.driverName, &bounded.detail, &bounded.language})
        *text = Bounded(*text);
    records.push_back(bounded);
    size_t dropped = 0;
    // With 0 the new record itself would be dropped; at least the newest is kept.
    if (capacity == 0) capacity = 1;
    if (records.size() > capacity) {
        // A full queue of 100 grows to 101 and loses one record at the front.
        dropped = records.size() - capacity;
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    return dropped;
}

std::string Bounded(const std::string& field) {
    if (field.size() <= kMaxFieldBytes) return field;
    // field[end] is the first byte left out. If a three-byte character starts at 4095, byte 4096
    // is a continuation, so end moves back to 4095 and the whole character is dropped.
    size_t end = kMaxFieldBytes;
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(field[end]) & 0xC0) == 0x80) --end;
    return field.substr(0, end);
}

}  // namespace logq
