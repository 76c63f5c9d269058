// Line format of the local diagnosis log. Plain logic, no Windows header.
#pragma once
#include <string>
#include <vector>

// "Y/M/D text\r\n" without leading zeros.
std::string MakeLogLine(int year, int month, int day, const std::string& text);

struct LogEntry {
    std::string date;
    std::string text;
};

// Splits the file's content into entries: the date is everything before the
// first space, the text everything from it on, both trimmed; lines with an
// empty date or text are skipped.
std::vector<LogEntry> ParseLogText(const std::string& content);
