// The local diagnosis log file as it is read back (bytes of the ANSI code
// page): entries of date and text, and a line written for a text read again.
#include "FuzzSupport.h"
#include "core/LogLine.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content = fuzz::Bytes(data, size);
    std::vector<LogEntry> entries = ParseLogText(content);
    size_t lines = 1;
    for (char c : content) lines += c == '\n';
    FUZZ_CHECK(entries.size() <= lines);
    for (const LogEntry& entry : entries) {
        FUZZ_CHECK(!entry.date.empty() && !entry.text.empty());
        FUZZ_CHECK(entry.date.find(' ') == std::string::npos && entry.date.find('\n') == std::string::npos);
        FUZZ_CHECK(entry.text.find('\n') == std::string::npos);
        FUZZ_CHECK(!IsBlank(entry.date.front()) && !IsBlank(entry.date.back()));
        FUZZ_CHECK(!IsBlank(entry.text.front()) && !IsBlank(entry.text.back()));
        FUZZ_CHECK(content.find(entry.text) != std::string::npos);
        // An entry written again reads back as itself.
        std::vector<LogEntry> again = ParseLogText(entry.date + " " + entry.text + "\r\n");
        FUZZ_CHECK(again.size() == 1 && again[0].date == entry.date && again[0].text == entry.text);
    }
    // A line the program writes for one of these texts reads back as that
    // text under its date.
    if (!entries.empty()) {
        const std::string& text = entries.front().text;
        std::vector<LogEntry> written = ParseLogText(MakeLogLine(2024, 1, 31, text));
        FUZZ_CHECK(written.size() == 1 && written[0].date == "2024/1/31" && written[0].text == text);
    }
    return 0;
}
