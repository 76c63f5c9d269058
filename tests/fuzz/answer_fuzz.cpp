// The web service's text answer as it arrives (bytes of the ANSI code page):
// fields by their markers, the result code, and the query escaping of the
// same bytes (which must come back unchanged when unescaped).
#include <algorithm>
#include <iterator>

#include "FuzzSupport.h"
#include "service/Answer.h"
#include "service/ServiceCodes.h"

namespace {

// The fields the programs read.
const char* const kKeys[] = {"RESULT",         "DRIVERNAME",    "DRIVERNO",        "FILENAME",
                             "FILEPATH",       "ISMICROSOFT",   "ISSUPPORTED",     "ISVERSION",
                             "NEWDRIVERLANGUAGE", "NEWDRIVERVERSION", "NEWVERSION",  "PORTNAME",
                             "PRINTERCLASS",   "SDFILELINK",    "SDUNINSTALLKEY",  "SETUPMETHOD",
                             "SUPPORTEDSCAN",  "TESTPAGE",      "UNINSTALLKEY",    "UNINSTALLPROGRAM",
                             "USBPRINTERDRIVERNAME", "USBPRINTERMODELNAME", "USERKEY", "VID_PID", ""};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& escaped) {
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            FUZZ_CHECK(i + 2 < escaped.size());
            int high = HexDigit(escaped[i + 1]), low = HexDigit(escaped[i + 2]);
            FUZZ_CHECK(high >= 0 && low >= 0);
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = fuzz::Bytes(data, size);

    for (const char* key : kKeys) {
        std::string field = svc::GetField(answer, key);
        if (field.empty()) continue;
        // A field is what stands between its key's marker and the first end
        // marker after it, and holds no end marker itself.
        FUZZ_CHECK(field.find("*=$") == std::string::npos);
        FUZZ_CHECK(answer.find(std::string(key) + "#=%" + field + "*=$") != std::string::npos);
    }

    const int codes[] = {SVC_OK,          SVC_WRONG_VERSION,   SVC_WRONG_USER_KEY, SVC_NO_FILE,      SVC_NOT_NEW_VERSION,
                         SVC_MUST_UPDATE, SVC_NEED_NOT_UPDATE, SVC_NO_DRIVER_INFO, SVC_SERVER_ERROR};
    int withInfo = svc::ResultFromAnswer(answer, true);
    int without = svc::ResultFromAnswer(answer, false);
    FUZZ_CHECK(std::find(std::begin(codes), std::end(codes), withInfo) != std::end(codes));
    FUZZ_CHECK(without != SVC_NO_DRIVER_INFO);
    FUZZ_CHECK(without == withInfo || (withInfo == SVC_NO_DRIVER_INFO && without == SVC_SERVER_ERROR));
    if (withInfo == SVC_OK) FUZZ_CHECK(svc::GetField(answer, "RESULT") == "TRUE");

    // Escaping: only letters, digits, '+' and "%XX", and nothing lost.
    std::string escaped = svc::EscapeValue(answer);
    FUZZ_CHECK(escaped.size() <= 3 * answer.size());
    FUZZ_CHECK(Unescape(escaped) == answer);
    std::string query;
    svc::AddParam(query, "printerinfo", answer);
    svc::AddParam(query, "os", answer);
    FUZZ_CHECK(query == "?printerinfo=" + escaped + "&os=" + escaped);

    std::string upper = svc::UpperAscii(answer);
    FUZZ_CHECK(upper.size() == answer.size());
    for (size_t i = 0; i < upper.size(); ++i) {
        FUZZ_CHECK(!(upper[i] >= 'a' && upper[i] <= 'z'));
        if (!(answer[i] >= 'a' && answer[i] <= 'z')) FUZZ_CHECK(upper[i] == answer[i]);
    }
    return 0;
}
