// The link opener: cutting the browser's command line, putting the address on
// it, the failure texts, and the whole way through the registry of the prefix
// to a started stand-in browser.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/LinkCommand.h"
#include "controls/LinkOpener.h"
#include "tests/common/TestProcess.h"

TEST(LinkCommand, BrowserCommandLosesItsPlaceholderOnly) {
    struct Case {
        const wchar_t* command;
        const wchar_t* cut;
    } cases[] = {
        {LR"("C:\Web\browser.exe" -nohome "%1")", LR"("C:\Web\browser.exe" -nohome )"},  // quoted, at the end
        {LR"(C:\Web\browser.exe %1)", LR"(C:\Web\browser.exe )"},                        // bare
        {LR"("C:\Web\browser.exe")", LR"("C:\Web\browser.exe")"},                        // none: the whole line
        {LR"("C:\Web\browser.exe" "%1" -new-window)", LR"("C:\Web\browser.exe" )"},      // in the middle
        {LR"(browser.exe -a %1 "%1")", LR"(browser.exe -a %1 )"},  // the quoted form is looked for first
    };
    for (const Case& c : cases) EXPECT_EQ(c.cut, controls::CutBrowserCommand(c.command)) << c.command;
}

TEST(LinkCommand, AddressIsOneQuotedArgumentOrRefused) {
    struct Case {
        const wchar_t* address;
        bool accepted;
        const wchar_t* line;
    } cases[] = {
        {L"http://127.0.0.1/a b?x=1&y=2", true, LR"(browser.exe  "http://127.0.0.1/a b?x=1&y=2")"},
        {LR"(C:\Pages\)", true, LR"(browser.exe  "C:\Pages\\")"},  // the closing quote stays a quote
        {LR"(http://x/" -evil "y)", false, L""},
        {L"http://x/\r\ncmd", false, L""},
        {L"http://x/\nsecond", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring line;
        EXPECT_EQ(c.accepted, controls::BrowserCommandLine(L"browser.exe ", c.address, line)) << c.address;
        EXPECT_EQ(c.line, line) << c.address;
    }
}

TEST(LinkCommand, ErrorTexts) {
    struct Case {
        int result;
        const wchar_t* text;
    } cases[] = {
        {0, L"The operating system is out\nof memory or resources."},
        {2, L"The specified file was not found."},
        {31, L"There is no application associated\nwith the given filename extension."},
        {32, L"The specified dynamic-link library was not found."},
        {1, L"Unknown Error (1) occurred."},
        {4242, L"Unknown Error (4242) occurred."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, controls::LinkErrorText(c.result)) << c.result;
}

TEST(LinkOpener, StartsTheBrowserOfWebPagesWithTheAddressAsOneArgument) {
    std::wstring recordFile = TempFile(L"lnk");
    PlantedBrowser browser(RecorderCommand(recordFile));
    ASSERT_TRUE(browser.IsPlanted());
    const std::wstring address = L"http://127.0.0.1:1/help page?a=1&b=\"2\"";
    EXPECT_EQ(kLinkAddressRefused, OpenLink(address, SW_SHOW)) << "a quote in the address is refused";

    const std::wstring safe = L"http://127.0.0.1:1/help page?a=1&b=2 -x";
    int result = OpenLink(safe, SW_SHOWMAXIMIZED);
    EXPECT_GT(result, 32);
    BrowserRecord record = WaitForRecord(recordFile);
    ASSERT_TRUE(record.found) << "the stand-in browser wrote nothing";
    // The command cut before "%1" keeps its space; one more space and the address follow.
    EXPECT_EQ(L"\"" + TestFolder() + L"linkrecorder.exe\" \"" + recordFile + L"\"  \"" + safe + L"\"",
              record.commandLine);
    EXPECT_EQ(SW_SHOWMAXIMIZED, record.show);
    ASSERT_EQ(3u, record.args.size());
    EXPECT_EQ(safe, record.args[2]);
    DeleteFileW(recordFile.c_str());
}

TEST(LinkOpener, FailsWithTheResultOfTheMissingPiece) {
    struct Case {
        const wchar_t* what;
        std::wstring command;  // empty: the file type has no open command
        int result;
    } cases[] = {
        {L"no open command", L"", kLinkBadAssociation},
        {L"browser program missing", L"\"" + TestFolder() + L"missing-browser.exe\" \"%1\"", 2},
    };
    for (const Case& c : cases) {
        PlantedBrowser browser(c.command);
        ASSERT_TRUE(browser.IsPlanted()) << c.what;
        EXPECT_EQ(c.result, OpenLink(L"http://127.0.0.1:1/", SW_SHOW)) << c.what;
    }
}
