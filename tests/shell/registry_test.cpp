/*
 * Writes values through the registry store and reads them back, for the short forms that take just
 * a value name and for the forms that take a whole key path. The last test follows the autostart
 * entry from AutoStartOn to the command line Windows would parse from it. The tests work through
 * the fixture's store member.
 */
#include <windows.h>
#include <shellapi.h>

#include "TestRegistry.h"
#include "core/SystemUtil.h"

using RegistryStore = CleanRegistryTest;

TEST_F(RegistryStore, ReadsFailWithoutTouchingTheOutArgument) {
    // The preset values show that a failed read leaves its argument alone, so a caller can load a
    // default first and ignore the result.
    std::wstring text = L"unchanged";
    DWORD number = 77;
    EXPECT_FALSE(store.ReadString(L"UserKey", text));
    EXPECT_FALSE(store.ReadNumber(L"ProgramState", number));
    EXPECT_EQ(L"unchanged", text);
    EXPECT_EQ(77u, number);
}

TEST_F(RegistryStore, WritesCreateTheKeyAndReadBack) {
    ASSERT_TRUE(store.WriteString(L"ProgramLng", L"KOR"));
    ASSERT_TRUE(store.WriteNumber(L"ProgramState", 6));
    std::wstring text;
    DWORD number = 0;
    EXPECT_TRUE(store.ReadString(L"ProgramLng", text));
    EXPECT_TRUE(store.ReadNumber(L"ProgramState", number));
    EXPECT_EQ(L"KOR", text);
    EXPECT_EQ(6u, number);
    // A string and a number are not read as each other.
    EXPECT_FALSE(store.ReadNumber(L"ProgramLng", number));
    EXPECT_FALSE(store.ReadString(L"ProgramState", text));
}

TEST_F(RegistryStore, EmptyAndKoreanStrings) {
    ASSERT_TRUE(store.WriteString(L"UserKey", L""));
    ASSERT_TRUE(store.WriteString(L"InstallDriverName", L"퀸다 레이저 100"));
    // A failed read would leave the x, so it tells a stored empty string from a missing value.
    std::wstring text = L"x";
    EXPECT_TRUE(store.ReadString(L"UserKey", text));
    EXPECT_EQ(L"", text);
    EXPECT_TRUE(store.ReadString(L"InstallDriverName", text));
    EXPECT_EQ(L"퀸다 레이저 100", text);
}

TEST_F(RegistryStore, GeneralFormsAndDeleteValue) {
    const wchar_t* key = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KT204 test";
    ASSERT_TRUE(store.WriteStringAt(key, L"UninstallString", L"C:\\x\\uninst.exe"));
    std::wstring text;
    EXPECT_TRUE(store.ReadStringAt(key, L"UninstallString", text));
    EXPECT_EQ(L"C:\\x\\uninst.exe", text);
    // This removes the value but not the key, which is why the tree is deleted afterwards.
    store.DeleteValue(HKEY_LOCAL_MACHINE, key, L"UninstallString");
    EXPECT_FALSE(store.ReadStringAt(key, L"UninstallString", text));
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, key);
}

TEST_F(RegistryStore, AutoStartWritesTheQuotedProgramPath) {
    ASSERT_TRUE(store.AutoStartOn());
    std::wstring value, programFiles;
    ASSERT_TRUE(RunValue(value));
    // The folder comes back with its trailing backslash, as the expected path is joined without
    // adding one.
    ASSERT_TRUE(CSystemUtil().GetFolder(CSystemUtil::FolderProgramFiles, programFiles));
    ASSERT_NE(std::wstring::npos, programFiles.find(L' ')) << "the folder holds a space";
    // Read back as Windows reads it at logon: one quoted program path, so
    // "C:\\Program.exe" is never the program started.
    EXPECT_EQ(L"\"" + programFiles + L"Varnelo\\KT204\\KT204.exe\"", value);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(value.c_str(), &count);
    ASSERT_NE(nullptr, arguments);
    EXPECT_EQ(1, count);
    EXPECT_EQ(programFiles + L"Varnelo\\KT204\\KT204.exe", std::wstring(arguments[0]));
    // The argument array and its strings are one block, released by a single LocalFree.
    LocalFree(arguments);
}
