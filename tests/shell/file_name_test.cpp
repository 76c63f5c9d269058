// The one file-name rule itself, on UTF-16 and on UTF-8 bytes; its callers
// test the same rows (tests/common/FileNameCases.h).
#include <gtest/gtest.h>

#include <string_view>

#include "core/FileName.h"
#include "tests/common/FileNameCases.h"

namespace {
std::string Show(const std::wstring& name) { return testing::PrintToString(name); }
}  // namespace

TEST(FileNameRule, EveryCaseAsUtf16AndAsUtf8) {
    for (const FileNameCase& c : kFileNameCases) {
        std::wstring name = c.name;
        EXPECT_EQ(c.problem, names::CheckFileName(std::wstring_view(name))) << Show(name);
        EXPECT_EQ(c.problem == names::NameProblem::None, names::IsPlainFileName(name)) << Show(name);
        std::string bytes = FileNameCaseUtf8(name);
        EXPECT_EQ(c.problem, names::CheckFileName(std::string_view(bytes))) << Show(name);
    }
}

TEST(FileNameRule, AsOneComponentOfARelativePath) {
    for (const FileNameCase& c : kFileNameCases) {
        if (c.problem == names::NameProblem::Separator) continue;  // a path of several components
        std::wstring name = c.name;
        EXPECT_EQ(c.problem, names::CheckRelativePath(std::wstring_view(name))) << Show(name);
        if (c.problem == names::NameProblem::None || c.problem == names::NameProblem::Empty) continue;
        // The same name below a folder, or with a folder below it.
        EXPECT_EQ(c.problem, names::CheckRelativePath(std::wstring_view(L"sub\\" + name))) << Show(name);
        if (c.problem != names::NameProblem::DriveOrStream && c.problem != names::NameProblem::BadCharacter) {
            EXPECT_EQ(c.problem, names::CheckRelativePath(std::wstring_view(name + L"/a.txt"))) << Show(name);
        }
    }
}
