/*
 * Pins down the text format shared with the web service, in both directions. Requests are built by
 * EscapeValue and AddParam; answers of the form KEY#=%value*=$ are taken apart by GetField, and
 * ResultFromAnswer turns the RESULT field into an SVC_ code. The cases need neither a network nor
 * a window.
 */
#include <gtest/gtest.h>

#include "service/Answer.h"
#include "service/ServiceCodes.h"

// ASCII letters and digits pass through, a space becomes a plus, and the other bytes here become a
// percent sign with two upper-case hex digits. Bytes from 0x80 up are escaped singly, so a
// two-byte Korean character gives two escapes.
TEST(Answer, EscapeValueByteByByte) {
    struct {
        std::string in, out;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"a b", "a+b"},
        {"LP-1200", "LP%2D1200"},
        {".-_*/~", "%2E%2D%5F%2A%2F%7E"},
        {"MFG:Varnelo;", "MFG%3AVarnelo%3B"},
        {"\xC7\xC1\xB8\xB0", "%C7%C1%B8%B0"},  // a Korean word in code page 949
        {"\x7F\x80\xFF", "%7F%80%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, svc::EscapeValue(c.in)) << c.in;
}

TEST(Answer, AddParamStartsWithQuestionMarkThenAmpersand) {
    std::string query;
    svc::AddParam(query, "userkey", "ABC DEF");
    EXPECT_EQ("?userkey=ABC+DEF", query);
    svc::AddParam(query, "os", "6");
    svc::AddParam(query, "c_version", "3.2.0");
    EXPECT_EQ("?userkey=ABC+DEF&os=6&c%5Fversion=3%2E2%2E0", query) << "keys are escaped too";
}

TEST(Answer, GetField) {
    const std::string answer = "DRIVERNAME#=%LP-1200 Series*=$RESULT#=%TRUE*=$";
    EXPECT_EQ("LP-1200 Series", svc::GetField(answer, "DRIVERNAME"));
    EXPECT_EQ("TRUE", svc::GetField(answer, "RESULT"));
    // A key that is absent reads the same as one with an empty value.
    EXPECT_EQ("", svc::GetField(answer, "USERKEY"));
    // Missing end marker: empty value.
    EXPECT_EQ("", svc::GetField("RESULT#=%TRUE*=$USERKEY#=%ABC", "USERKEY"));
    // Found at the end of a longer key: the first occurrence decides.
    EXPECT_EQ("usb", svc::GetField("USBPRINTERDRIVERNAME#=%usb*=$DRIVERNAME#=%plain*=$", "DRIVERNAME"));
    // Empty value and case sensitivity of keys.
    EXPECT_EQ("", svc::GetField("RESULT#=%*=$", "RESULT"));
    EXPECT_EQ("", svc::GetField("result#=%TRUE*=$", "RESULT"));
}

// The two programs differ here in one keyword: NOTDRIVERINFO has its own code for the main program
// and is a server error for the updater. Keywords match by case, so "true" is a server error.
TEST(Answer, ResultKeywords) {
    struct {
        const char* value;
        int main, updater;
    } cases[] = {
        {"TRUE", SVC_OK, SVC_OK},
        {"WRONGVERSION", SVC_WRONG_VERSION, SVC_WRONG_VERSION},
        {"WRONGUSERKEY", SVC_WRONG_USER_KEY, SVC_WRONG_USER_KEY},
        {"NOTFILE", SVC_NO_FILE, SVC_NO_FILE},
        {"NOTNEWVERSION", SVC_NOT_NEW_VERSION, SVC_NOT_NEW_VERSION},
        {"MUSTUPDATE", SVC_MUST_UPDATE, SVC_MUST_UPDATE},
        {"NOTMUSTUPDATE", SVC_NEED_NOT_UPDATE, SVC_NEED_NOT_UPDATE},
        {"NOTDRIVERINFO", SVC_NO_DRIVER_INFO, SVC_SERVER_ERROR},
        {"true", SVC_SERVER_ERROR, SVC_SERVER_ERROR},
        {"", SVC_SERVER_ERROR, SVC_SERVER_ERROR},
        {"OK", SVC_SERVER_ERROR, SVC_SERVER_ERROR},
    };
    for (const auto& c : cases) {
        std::string answer = std::string("RESULT#=%") + c.value + "*=$";
        EXPECT_EQ(c.main, svc::ResultFromAnswer(answer, true)) << c.value;
        EXPECT_EQ(c.updater, svc::ResultFromAnswer(answer, false)) << c.value;
    }
    // An answer with no RESULT field at all, such as an error page, counts as a server error.
    EXPECT_EQ(SVC_SERVER_ERROR, svc::ResultFromAnswer("<html>error</html>", true));
}
