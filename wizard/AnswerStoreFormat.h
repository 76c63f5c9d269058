// The support answers the program remembers for working without the web
// service: per page and query (the query's values without the user key and
// the program version), the answer line as the service sent it and the date
// it came. The file: a first line "KT204 ANSWERS 1", one line per answer and
// a last line "END" with their number; a file that is not whole in every part
// is refused as a whole. Plain logic on bytes; no Windows header.
#pragma once
#include <string>
#include <vector>

namespace answers {

struct Date {
    int year = 0, month = 0, day = 0;
    bool operator<(const Date& other) const {
        if (year != other.year) return year < other.year;
        if (month != other.month) return month < other.month;
        return day < other.day;
    }
    bool operator==(const Date& other) const { return year == other.year && month == other.month && day == other.day; }
};

struct Entry {
    std::string page, key, answer;
    Date date;
};

// The answers a store holds at most; the oldest go first.
constexpr size_t kCapacity = 200;
constexpr size_t kMaxPageBytes = 64;
constexpr size_t kMaxKeyBytes = 2048;
constexpr size_t kMaxAnswerBytes = 4096;
constexpr size_t kMaxFileBytes = (kCapacity + 2) * (kMaxPageBytes + kMaxKeyBytes + kMaxAnswerBytes) * 2 + 64;

std::string Write(const std::vector<Entry>& entries);
// False (and entries empty) for anything but a whole store file.
bool Read(const std::string& bytes, std::vector<Entry>& entries);

// True when the page is one whose answers are remembered and the answer is
// whole: RESULT TRUE and every field the page's readers take, each with its
// end marker (for IsSupportedPrinter a known ISSUPPORTED value, and with
// TRUE its class and driver number).
bool IsWholeAnswer(const std::string& page, const std::string& answer);

// Keeps the entry (replacing one of the same page and key); while more than
// `capacity` are kept, the one with the oldest date goes (of equal dates the
// one kept longest). False when the entry is not whole or too large.
bool Remember(std::vector<Entry>& entries, const Entry& entry, size_t capacity = kCapacity);
// The entry of the page and key, or nullptr.
const Entry* Find(const std::vector<Entry>& entries, const std::string& page, const std::string& key);

}  // namespace answers
