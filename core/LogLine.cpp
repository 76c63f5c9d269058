/*
 * Writes and splits dated log lines as plain bytes. The first space separates date from text,
 * which works because the written date contains none.
 */
#include "LogLine.h"

#include <cstdio>

namespace {
std::string TrimBlanks(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}
}  // namespace

std::string MakeLogLine(int year, int month, int day, const std::string& text) {
    char date[40];
    std::snprintf(date, sizeof(date), "%d/%d/%d ", year, month, day);
    return date + text + "\r\n";
}

// "2024/3/5 Paper jam\r\n" gives the date "2024/3/5" and the text "Paper jam"; the cut is at '\n',
// and trimming removes the '\r'.
std::vector<LogEntry> ParseLogText(const std::string& content) {
    std::vector<LogEntry> entries;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        // For a last line without '\n' this is one past the size, which ends the loop.
        start = end + 1;
        size_t space = line.find(' ');
        // A line without a space leaves both parts empty, and one that starts with a space has an
        // empty date; both are skipped.
        std::string date = space == std::string::npos ? std::string() : TrimBlanks(line.substr(0, space));
        std::string text = space == std::string::npos ? std::string() : TrimBlanks(line.substr(space));
        if (date.empty() || text.empty()) continue;
        entries.push_back({date, text});
    }
    return entries;
}
