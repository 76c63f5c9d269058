// Lines of tab-separated fields, the form of the program's own small stores
// (the log record queue, the remembered support answers). A field escapes
// "\" as "\\", a tab as "\t", a line feed as "\n" and a carriage return as
// "\r", so any bytes fit in it. Plain logic on bytes; no Windows header.
#pragma once
#include <string>
#include <vector>

namespace rec {

std::string EscapeField(const std::string& bytes);
// False on an unknown escape or a lone "\" at the end.
bool UnescapeField(const std::string& field, std::string& bytes);

// The fields of a line, joined by tabs and ended by "\n".
std::string JoinLine(const std::vector<std::string>& fields);
// The lines of a text, each without its "\n"; false when the text does not
// end with "\n" (a file cut short).
bool SplitLines(const std::string& text, std::vector<std::string>& lines);
// The raw (still escaped) fields of a line.
std::vector<std::string> SplitFields(const std::string& line);

// A decimal number of at most nine digits, no sign; false otherwise.
bool ParseNumber(const std::string& text, int& value);

}  // namespace rec
