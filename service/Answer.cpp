/*
 * Turns keys and values into an escaped query string and reads marked fields back out of the
 * service's answer. AddParam passes both its parts through EscapeValue, and ResultFromAnswer gets
 * its word from GetField; nothing is kept between calls.
 */
#include "Answer.h"

#include "ServiceCodes.h"

namespace svc {

std::string EscapeValue(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // Unsigned, so bytes from 0x80 up give an index of 0 to 15 into hex: 0xE4 becomes "%E4".
    for (unsigned char c : bytes) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

void AddParam(std::string& query, const std::string& key, const std::string& value) {
    query += query.empty() ? "?" : "&";
    query += EscapeValue(key);
    query += "=";
    query += EscapeValue(value);
}

std::string GetField(const std::string& answer, const std::string& key) {
    const std::string marker = key + "#=%";
    size_t at = answer.find(marker);
    if (at == std::string::npos) return std::string();
    size_t start = at + marker.size();
    // Searched from behind the marker, so an earlier field's end mark is not taken:
    // "RESULT#=%TRUE*=$" gives start 9, end 13.
    size_t end = answer.find("*=$", start);
    if (end == std::string::npos) return std::string();
    return answer.substr(start, end - start);
}

int ResultFromAnswer(const std::string& answer, bool knowsDriverInfo) {
    const std::string result = GetField(answer, "RESULT");
    if (result == "TRUE") return SVC_OK;
    if (result == "WRONGVERSION") return SVC_WRONG_VERSION;
    if (result == "WRONGUSERKEY") return SVC_WRONG_USER_KEY;
    if (result == "NOTFILE") return SVC_NO_FILE;
    if (result == "NOTNEWVERSION") return SVC_NOT_NEW_VERSION;
    if (result == "MUSTUPDATE") return SVC_MUST_UPDATE;
    if (result == "NOTMUSTUPDATE") return SVC_NEED_NOT_UPDATE;
    if (knowsDriverInfo && result == "NOTDRIVERINFO") return SVC_NO_DRIVER_INFO;
    // A missing field, an unknown word or one in other case ends here, as does "NOTDRIVERINFO"
    // when knowsDriverInfo is false.
    return SVC_SERVER_ERROR;
}

// Works on its own copy, independent of the locale.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace svc
