/*
 * Turns remembered answers into the store file's text and back, and decides which answers are
 * worth keeping. The text is a header line, one line per entry and an end line with the entry
 * count. Read takes a file whole or not at all, and holds its entries to the same limits and
 * completeness check as Remember does for new ones. Page and key together identify an entry, and
 * Find searches for that pair.
 */
#include "AnswerStoreFormat.h"

#include "core/RecordText.h"
#include "service/Answer.h"

namespace answers {

namespace {

const char kHeader[] = "KT204 ANSWERS 1";
const char kEntryTag[] = "A";
const char kEndTag[] = "END";

bool HasField(const std::string& answer, const std::string& key) {
    // The value's end mark is looked for behind the three characters "#=%", so an empty value
    // still counts as present.
    size_t at = answer.find(key + "#=%");
    return at != std::string::npos && answer.find("*=$", at + key.size() + 3) != std::string::npos;
}

bool ValidDate(const Date& d) {
    // The years are those a SYSTEMTIME can hold.
    return d.year >= 1601 && d.year <= 30827 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

bool Fits(const Entry& e) {
    return !e.page.empty() && e.page.size() <= kMaxPageBytes && e.key.size() <= kMaxKeyBytes &&
           e.answer.size() <= kMaxAnswerBytes && ValidDate(e.date);
}

}  // namespace

std::string Write(const std::vector<Entry>& entries) {
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : entries)
        text += rec::JoinLine({kEntryTag, e.page, e.key, std::to_string(e.date.year), std::to_string(e.date.month),
                               std::to_string(e.date.day), e.answer});
    text += rec::JoinLine({kEndTag, std::to_string(entries.size())});
    return text;
}

bool Read(const std::string& bytes, std::vector<Entry>& entries) {
    entries.clear();
    std::vector<std::string> lines;
    // Two lines are the least, header and end line: an empty store is valid.
    if (bytes.size() > kMaxFileBytes || !rec::SplitLines(bytes, lines) || lines.size() < 2 || lines[0] != kHeader)
        return false;
    std::vector<Entry> read;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::vector<std::string> f = rec::SplitFields(lines[i]);
        Entry e;
        if (f.size() != 7 || f[0] != kEntryTag || !rec::UnescapeField(f[1], e.page) ||
            !rec::UnescapeField(f[2], e.key) || !rec::ParseNumber(f[3], e.date.year) ||
            !rec::ParseNumber(f[4], e.date.month) || !rec::ParseNumber(f[5], e.date.day) ||
            !rec::UnescapeField(f[6], e.answer) || !Fits(e) || !IsWholeAnswer(e.page, e.answer) ||
            Find(read, e.page, e.key))
            return false;
        read.push_back(e);
    }
    std::vector<std::string> end = rec::SplitFields(lines.back());
    int count = -1;
    // A file cut off at a line end has no end line and is refused, as is one whose count differs:
    // three entries need a 3 here.
    if (end.size() != 2 || end[0] != kEndTag || !rec::ParseNumber(end[1], count) ||
        static_cast<size_t>(count) != read.size() || read.size() > kCapacity)
        return false;
    // Filled only now, so a refused file leaves the caller's list empty.
    entries = std::move(read);
    return true;
}

// An answer from a page not named here is never whole, so a new page's answers are not remembered
// until it is added.
bool IsWholeAnswer(const std::string& page, const std::string& answer) {
    if (svc::GetField(answer, "RESULT") != "TRUE") return false;
    if (page == "IsSupportedPrinter_3.0.0_.asp") {
        std::string supported = svc::GetField(answer, "ISSUPPORTED");
        // Only a supported printer needs its class and driver number; the two other results stand
        // alone.
        if (supported == "TRUE") return HasField(answer, "PRINTERCLASS") && HasField(answer, "DRIVERNO");
        return supported == "FALSE" || supported == "NOTINFO";
    }
    if (page == "GetDriverNameList_3.0.0.asp" || page == "GetDriverName_3.0.0.asp")
        return HasField(answer, "DRIVERNAME");
    if (page == "GetUSBPortName_3.0.0.asp")
        return HasField(answer, "ISMICROSOFT") && HasField(answer, "VID_PID") && HasField(answer, "PORTNAME");
    if (page == "GetUSBPrinterInfo_3.0.0.asp")
        return HasField(answer, "USBPRINTERMODELNAME") && HasField(answer, "USBPRINTERDRIVERNAME");
    return false;
}

bool Remember(std::vector<Entry>& entries, const Entry& entry, size_t capacity) {
    if (!Fits(entry) || !IsWholeAnswer(entry.page, entry.answer)) return false;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->page == entry.page && it->key == entry.key) {
            entries.erase(it);
            break;
        }
    // A replaced entry moves to the end of the list with its new date.
    entries.push_back(entry);
    if (capacity == 0) capacity = 1;
    while (entries.size() > capacity) {
        auto oldest = entries.begin();
        // Among equal dates the entry nearest the front goes. With capacity 2 and entries of 1 and
        // 3 May, adding one of 5 May drops that of 1 May. A new entry older than all others is
        // itself dropped, and the result is still true.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->date < oldest->date) oldest = it;
        entries.erase(oldest);
    }
    return true;
}

// The pointer is into `entries` and holds only until that list changes.
const Entry* Find(const std::vector<Entry>& entries, const std::string& page, const std::string& key) {
    for (const Entry& e : entries)
        if (e.page == page && e.key == key) return &e;
    return nullptr;
}

}  // namespace answers
