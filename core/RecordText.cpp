/*
 * Converts between lists of byte strings and lines of text. Writing goes through JoinLine, which
 * escapes each field; reading goes through SplitLines, SplitFields and then UnescapeField on each
 * field. The splitting must come before the unescaping, since only escaped text is sure to hold no
 * tab or line feed of its own.
 */
#include "RecordText.h"

namespace rec {

std::string EscapeField(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// On failure the output keeps whatever was decoded before the bad escape, so use it only after
// true.
bool UnescapeField(const std::string& field, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
        case '\\': bytes += '\\'; break;
        case 't': bytes += '\t'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::string JoinLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        line += EscapeField(fields[i]);
    }
    return line + "\n";
}

bool SplitLines(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    if (!text.empty() && text.back() != '\n') return false;
    size_t start = 0;
    while (start < text.size()) {
        // The check above makes sure that a line feed is always found here. An empty text is valid
        // and gives no lines.
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find('\t', start);
        // Empty fields are kept: "a\t" gives "a" and "", and an empty line gives one empty field.
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

bool ParseNumber(const std::string& text, int& value) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    value = number;
    return true;
}

}  // namespace rec
