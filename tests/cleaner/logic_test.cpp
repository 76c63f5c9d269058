// The cleaner's rules that need no Windows: its command line, the version
// text of its caption, and the shapes a catalog value must have.
#include <gtest/gtest.h>

#include "cleaner/CleanerLogic.h"
#include "cleaner/DriverRemoval.h"
#include "tests/common/FileNameCases.h"

TEST(CleanerCommandLine, EntryNames) {
    struct {
        const wchar_t* arguments;
        bool commandLineMode;
        const wchar_t* name;
    } cases[] = {
        {L"/d\"LASER 100\"", true, L"LASER 100"},  // as the main program starts it
        {L"/dLASER 100", true, L"LASER 100"},      // the same without the double quotes
        {L"/d\"퀸다 INK-300\"", true, L"퀸다 INK-300"},
        {L"/d\"LASER 100", true, L"LASER 100"},  // no closing quote: to the end
        {L"-x /d\"A\" /d\"B\"", true, L"A"},     // the first /d counts
        {L"/d", true, L""},
        {L"", false, nullptr},
        {L"C:\\drivers\\prt_info.ini", false, nullptr},  // a file name opens the window
        {L"/D\"LASER 100\"", false, nullptr},            // the option is "/d"
        {L"\"quoted\" /dLASER", true, L"LASER"},         // quotes only before /d
    };
    for (const auto& c : cases) {
        std::wstring name = L"(untouched)";
        EXPECT_EQ(c.commandLineMode, ParseCleanerCommandLine(c.arguments, name))
            << testing::PrintToString(std::wstring(c.arguments));
        EXPECT_EQ(c.name ? std::wstring(c.name) : std::wstring(L"(untouched)"), name)
            << testing::PrintToString(std::wstring(c.arguments));
    }
}

TEST(CleanerCaption, VersionText) {
    struct {
        unsigned long ms, ls;
        const wchar_t* text;
    } cases[] = {
        {0x00010001, 0x00030000, L"(V1.13)"},  // file version 1.1.3.0
        {0x00020000, 0x00050007, L"(V2.05)"},  // the last word does not count
        {0x0001000A, 0x000C0000, L"(V1.1012)"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.text), CleanerVersionText(c.ms, c.ls));
}

TEST(CatalogValueShapes, PlainNestedAndFullPaths) {
    struct {
        const wchar_t* value;
        bool plain, nested, full;
    } cases[] = {
        {L"VLP12", true, true, false},
        {L"LP-1200 설명서", true, true, false},
        {L"VID_2C5A&PID_1200", true, true, false},
        {L"", false, false, false},
        {L".", false, false, false},
        {L"..", false, false, false},
        {L"..\\..\\Windows", false, false, false},
        {L"a\\b", false, true, false},  // a nested key or folder
        {L"{4D36E979-E325-11CE-BFC1-08002BE10318}\\0005", false, true, false},
        {L"a\\..\\b", false, false, false},
        {L"a\\\\b", false, false, false},  // an empty part
        {L"\\Windows", false, false, false},
        {L"a/b", false, false, false},
        {L"*", false, false, false},
        {L"VLP?", false, false, false},
        {L"C:VLP12", false, false, false},
        {L"C:\\Windows\\system32\\spool\\DRIVERS\\W32X86\\3\\VLP12.DLL", false, false, true},
        {L"\\\\server\\share\\VLP12.DLL", false, false, true},
        {L"C:\\Windows\\..\\boot.ini", false, false, false},
        {L"C:\\", false, false, false},
        {L"C:\\*.*", false, false, false},
        {L"Files\\VLP12.DLL", false, true, false},  // a piece of a path with a space
    };
    for (const auto& c : cases) {
        std::wstring value = c.value;
        EXPECT_EQ(c.plain, IsPlainName(value)) << testing::PrintToString(value);
        EXPECT_EQ(c.nested, IsNestedName(value)) << testing::PrintToString(value);
        EXPECT_EQ(c.full, IsFullPath(value)) << testing::PrintToString(value);
    }
}

TEST(CatalogValueShapes, UsbIdLists) {
    struct {
        const wchar_t* value;
        std::vector<std::wstring> ids;
    } cases[] = {
        {L"VID_2C5A&PID_1200, VID_2C5A&PID_1201", {L"VID_2C5A&PID_1200", L"VID_2C5A&PID_1201"}},
        {L"VID_2C5A&PID_1200,VID_2C5A&PID_1201 VID_2C5A&PID_1202",
         {L"VID_2C5A&PID_1200", L"VID_2C5A&PID_1201", L"VID_2C5A&PID_1202"}},
        {L"VID_2C5A&PID_1200", {L"VID_2C5A&PID_1200"}},
        // Without a comma the whole value is the one ID.
        {L"VID_2C5A&PID_1200 VID_2C5A&PID_1201", {L"VID_2C5A&PID_1200 VID_2C5A&PID_1201"}},
        {L"Not Found", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ids, UsbIdList(c.value)) << testing::PrintToString(std::wstring(c.value));
}

TEST(CatalogValueShapes, FileValuesFollowTheOneFileNameRule) {
    const std::wstring folder = L"C:\\WINDOWS\\Inf\\";
    for (const FileNameCase& c : kFileNameCases) {
        std::wstring name = c.name;
        bool plain = c.problem == names::NameProblem::None;
        EXPECT_EQ(plain, IsFileNameValue(name)) << testing::PrintToString(name);
        EXPECT_EQ(plain ? folder + name + L"*.*" : L"", PrefixFilePattern(folder, name))
            << testing::PrintToString(name);
        EXPECT_EQ(plain ? folder + name : L"", FileInFolder(folder, name)) << testing::PrintToString(name);
        EXPECT_EQ(plain ? folder + name + L".LNK" : L"", ShortcutPath(folder, name)) << testing::PrintToString(name);
        if (c.problem == names::NameProblem::Separator || c.problem == names::NameProblem::Empty) continue;
        // A nested program-menu folder: each part by the same rule.
        EXPECT_EQ(plain, IsFolderValue(L"퀸다 LP-1200\\" + name)) << testing::PrintToString(name);
        EXPECT_EQ(plain, IsFolderValue(name + L"\\Manuals")) << testing::PrintToString(name);
        EXPECT_EQ(plain ? folder + L"a\\" + name : L"", MenuFolderPath(folder, L"a\\" + name))
            << testing::PrintToString(name);
    }
    EXPECT_FALSE(IsFolderValue(L"a\\\\b")) << "an empty part";
    EXPECT_FALSE(IsFolderValue(L"\\a"));
    EXPECT_EQ(L"SYSTEM\\X\\VARNELOLP", KeyBelow(L"SYSTEM\\X", L"VARNELOLP", false));
    EXPECT_EQ(L"", KeyBelow(L"SYSTEM\\X", L"A\\B", false));
    EXPECT_EQ(L"SYSTEM\\X\\A\\B", KeyBelow(L"SYSTEM\\X", L"A\\B", true));
    EXPECT_EQ(L"", KeyBelow(L"SYSTEM\\X", L"A\\..", true));
}
