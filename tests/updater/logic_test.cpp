// The update manager's rules without Windows: command line, result messages,
// which files need a signature, the publisher setting.
#include <gtest/gtest.h>

#include <string>

#include "service/ServiceCodes.h"
#include "updater/UpdateLogic.h"
#include "updater/lang/UpdateResource.h"

// The marker may stand anywhere, but the version is cut at a fixed offset from the start of the
// line: 12 marker characters plus one separator. In "xx UPDATE204_OK 3.2.1" the text from offset
// 13 is therefore "OK 3.2.1". A line that ends at or before that offset still counts as found and
// gives an empty version.
TEST(UpdateCommandLine, VersionIsTheTextAfterTheMarkerAndOneSeparator) {
    struct {
        const wchar_t* line;
        bool found;
        const wchar_t* version;
    } cases[] = {
        {L"UPDATE204_OK 3.2.1", true, L"3.2.1"},
        {L"UPDATE204_OK\t3.2.1", true, L"3.2.1"},   // any one separator character
        {L"UPDATE204_OK  3.2.1", true, L" 3.2.1"},  // only one is skipped
        {L"UPDATE204_OK 3.2.1 extra", true, L"3.2.1 extra"},
        {L"UPDATE204_OK", true, L""},
        {L"UPDATE204_OK ", true, L""},
        {L"xx UPDATE204_OK 3.2.1", true, L"OK 3.2.1"},  // the position is not used
        {L"update204_ok 3.2.1", false, L""},            // the marker is case-sensitive
        {L"3.2.1", false, L""},
        {L"", false, L""},
    };
    for (const auto& c : cases) {
        // A preset text shows that the output is left untouched when the marker is not found.
        std::wstring version = L"unchanged";
        EXPECT_EQ(c.found, upd::VersionFromCommandLine(c.line, version))
            << testing::PrintToString(std::wstring(c.line));
        EXPECT_EQ(c.found ? std::wstring(c.version) : std::wstring(L"unchanged"), version);
    }
}

// Offline has two codes: the update's own result carries a message, the general SVC_OFFLINE does
// not. An unknown code such as 12345 gives 0 as well, so a new failure code stays silent until it
// is mapped.
TEST(UpdateResults, EachFailureHasItsMessageAndCancelHasNone) {
    struct {
        int result;
        unsigned message;
    } cases[] = {
        {SVC_NETWORK_NOT_READY, UPD_IDS_NETWORK_NOT_READY},
        {SVC_SERVER_UNREACHABLE, UPD_IDS_SERVER_UNREACHABLE},
        {SVC_BAD_URL, UPD_IDS_BAD_URL},
        {SVC_THREAD_FAILED, UPD_IDS_THREAD_FAILED},
        {SVC_NETWORK_ERROR, UPD_IDS_NETWORK_ERROR},
        {SVC_SERVER_ERROR, UPD_IDS_SERVER_ERROR},
        {SVC_NO_FILE, UPD_IDS_NO_FILE},
        {upd::kUpdateOfflineResult, UPD_IDS_OFFLINE},
        {SVC_CANCELLED, 0u},
        {SVC_OK, 0u},
        {SVC_WRONG_VERSION, 0u},
        {SVC_PROGRAM_ERROR, 0u},
        {SVC_OFFLINE, 0u},
        {12345, 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, upd::MessageForResult(c.result)) << c.result;
}

// Either test is enough: the last extension of the name, or a head that starts with "MZ". So
// "notes.exe.txt" with text inside needs no signature, and neither does "exe", which has no dot,
// but "readme.txt" holding a program image does.
TEST(UpdateSignatures, ProgramsLibrariesAndScriptsNeedOneOtherFilesDoNot) {
    const unsigned char pe[] = {'M', 'Z', 0x90, 0};
    const unsigned char text[] = {'[', 'V', 'e', 'r'};
    struct {
        const wchar_t* name;
        const unsigned char* head;
        size_t size;
        bool needs;
    } cases[] = {
        {L"KT204.exe", text, 4, true},  // by its name, whatever it holds
        {L"Lang_KOR.DLL", text, 4, true},
        {L"VuzIvid.sys", text, 4, true},
        {L"setup.BAT", text, 4, true},
        {L"run.vbs", text, 4, true},
        {L"sub\\tool.exe", text, 4, true},
        {L"tool.exe. ", text, 4, true},  // Windows drops trailing dots and spaces
        {L"readme.txt", pe, 4, true},    // a program image under another name
        {L"KT204", pe, 2, true},
        {L"readme.txt", text, 4, false},
        {L"prt_info.ini", text, 4, false},
        {L"exe", text, 4, false},
        {L"notes.exe.txt", text, 4, false},
        {L"short.txt", pe, 1, false},  // one byte is no program header
        {L"empty.txt", nullptr, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.needs, upd::NeedsSignature(c.name, c.head, c.size)) << testing::PrintToString(std::wstring(c.name));
}

// A thumbprint is 40 hex digits, that is 20 bytes, once colons and spaces are dropped.
// ThumbprintText writes it back in upper case without separators, which is why the lower-case
// input is compared with an upper-case text.
TEST(UpdatePublishers, ThumbprintsInAnyCaseWithColonsOrSpacesSeparatedBySemicolons) {
    const std::wstring a = L"E563C65C469BD28011F5B120A6E0D6845F39827F";
    const std::wstring b = L"00112233445566778899aabbccddeeff00112233";
    // Starting from -1 proves that the count of bad parts is written even when it is 0.
    int bad = -1;
    auto list = upd::ParsePublishers(L" e5:63:C6:5c:46:9B:D2:80:11:F5:B1:20:A6:E0:D6:84:5F:39:82:7F ; " + b, &bad);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(0, bad);
    EXPECT_EQ(a, upd::ThumbprintText(list[0]));
    EXPECT_EQ(L"00112233445566778899AABBCCDDEEFF00112233", upd::ThumbprintText(list[1]));

    // Blank parts are neither entries nor errors, and a comma separates as a semicolon does.
    // Spaces do not separate, so the three-word publisher name is one bad part. A bad part does
    // not spoil its neighbours: a valid thumbprint followed by ",xyz" gives one entry and one
    // error.
    struct {
        const wchar_t* setting;
        size_t count;
        int bad;
    } cases[] = {
        {L"", 0, 0},
        {L" ; , ", 0, 0},
        {L"KT204 Test Publisher", 0, 1},                       // a name is not a thumbprint
        {L"E563C65C469BD28011F5B120A6E0D6845F39827", 0, 1},    // 39 digits
        {L"E563C65C469BD28011F5B120A6E0D6845F39827F0", 0, 1},  // 41 digits
        {L"G563C65C469BD28011F5B120A6E0D6845F39827F", 0, 1},
        {L"E563C65C469BD28011F5B120A6E0D6845F39827F,xyz", 1, 1},
    };
    for (const auto& c : cases) {
        int badParts = -1;
        EXPECT_EQ(c.count, upd::ParsePublishers(c.setting, &badParts).size())
            << testing::PrintToString(std::wstring(c.setting));
        EXPECT_EQ(c.bad, badParts) << testing::PrintToString(std::wstring(c.setting));
    }
}
