// The web service's wire format: query escaping and the marked answer fields.
// Plain logic on bytes in the ANSI code page; no Windows header.
#pragma once
#include <string>

namespace svc {

// Byte-wise escaping: letters and digits stay, a space becomes "+", every
// other byte becomes "%XX" with upper-case hexadecimal digits.
std::string EscapeValue(const std::string& bytes);

// Appends "?key=value" to an empty query, "&key=value" otherwise.
void AddParam(std::string& query, const std::string& key, const std::string& value);

// The value written as key + "#=%" + value + "*=$"; empty when the key or
// the end marker is missing. The first occurrence decides.
std::string GetField(const std::string& answer, const std::string& key);

// The result code for a RESULT value of a text answer. The update manager's
// client knows no "NOTDRIVERINFO".
int ResultFromAnswer(const std::string& answer, bool knowsDriverInfo);

// Upper-case copy (ASCII letters only; other bytes stay).
std::string UpperAscii(std::string text);

}  // namespace svc
