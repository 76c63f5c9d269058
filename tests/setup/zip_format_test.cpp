// The plain logic of the ZIP reader and the system-folder lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZipBuilder.h"
#include "setup/SystemFolderFiles.h"
#include "setup/ZipFormat.h"
#include "tests/common/FileNameCases.h"

using zip::NameProblem;

namespace {

// Turns each char into one wchar_t, which is right only for ASCII. The names in the table below
// keep to that; Korean names are tested apart, as wide literals.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct NameCase {
    const char* name;
    NameProblem expected;
};

// Some rows break two rules and so fix which problem is reported: \\?\C:\x holds a question mark
// and a colon, yet must come back as Absolute. The accepted rows mark the edges of the rules, such
// as a..b.txt beside .. and COM10.txt beside com9. A name with a zero byte cannot stand here, as
// the C string would end at it.
const NameCase kNameCases[] = {
    {"KT204.exe", NameProblem::None},
    {"sub/a.txt", NameProblem::None},
    {"sub\\a.txt", NameProblem::None},
    {"a..b.txt", NameProblem::None},
    {"..a", NameProblem::None},
    {"sub/", NameProblem::None},
    {"CONFIG.SYS", NameProblem::None},
    {"COM10.txt", NameProblem::None},
    {"LPT0", NameProblem::DeviceName},  // reserved in Windows' naming rules
    {"console.log", NameProblem::None},
    {"", NameProblem::Empty},
    {"/x", NameProblem::Absolute},
    {"/etc/passwd", NameProblem::Absolute},
    {"\\x", NameProblem::Absolute},
    {"\\\\?\\x", NameProblem::Absolute},
    {"\\\\?\\C:\\x", NameProblem::Absolute},
    {"\\\\server\\share\\x", NameProblem::Absolute},
    {"C:\\x", NameProblem::DriveOrStream},
    {"C:x", NameProblem::DriveOrStream},
    {"c:/windows/x.dll", NameProblem::DriveOrStream},
    {"a.txt:hidden", NameProblem::DriveOrStream},
    {"../evil", NameProblem::DotComponent},
    {"..\\evil", NameProblem::DotComponent},
    {"sub/../../evil", NameProblem::DotComponent},
    {"sub/..", NameProblem::DotComponent},
    {"..", NameProblem::DotComponent},
    {"./a", NameProblem::DotComponent},
    {".../a", NameProblem::DotComponent},
    {".. /a", NameProblem::DotComponent},
    {"CON", NameProblem::DeviceName},
    {"con.txt", NameProblem::DeviceName},
    {"sub/NUL", NameProblem::DeviceName},
    {"Aux .txt", NameProblem::DeviceName},
    {"LPT1.log", NameProblem::DeviceName},
    {"com9", NameProblem::DeviceName},
    {"CONOUT$", NameProblem::DeviceName},
    {"prn.a.b", NameProblem::DeviceName},
    {"a\x01"
     "b",
     NameProblem::BadCharacter},
    {"a*b", NameProblem::BadCharacter},
    {"a?b", NameProblem::BadCharacter},
    {"a|b", NameProblem::BadCharacter},
    {"a<b>", NameProblem::BadCharacter},
};

}  // namespace

// Both overloads must agree on every row, or a name refused as bytes could pass once it is
// converted.
TEST(ZipNames, CheckedAsBytesAndAsUtf16) {
    for (const NameCase& c : kNameCases) {
        EXPECT_EQ(c.expected, zip::CheckEntryName(std::string_view(c.name))) << c.name;
        std::wstring wide = Widen(c.name);
        EXPECT_EQ(c.expected, zip::CheckEntryName(std::wstring_view(wide))) << c.name;
    }
}

// Expects the path check to give the answers of the plain file-name rule, first for the name alone
// and then for the same name as the last component of a path.
TEST(ZipNames, EachComponentFollowsTheOneFileNameRule) {
    for (const FileNameCase& c : kFileNameCases) {
        if (c.problem == NameProblem::Separator) continue;  // a path in an archive
        std::wstring name = c.name;
        EXPECT_EQ(c.problem, zip::CheckEntryName(std::wstring_view(name))) << testing::PrintToString(name);
        // An empty name is not tried behind the folder, since sub/ is an accepted name in the
        // table above and would not come back as Empty.
        if (c.problem == NameProblem::None || c.problem == NameProblem::Empty) continue;
        EXPECT_EQ(c.problem, zip::CheckEntryName(std::wstring_view(L"sub/" + name))) << testing::PrintToString(name);
    }
}

TEST(ZipNames, KoreanAndEmbeddedZero) {
    EXPECT_EQ(NameProblem::None, zip::CheckEntryName(std::wstring_view(L"퀸다프린터204/설치.exe")));
    EXPECT_EQ(NameProblem::DotComponent, zip::CheckEntryName(std::wstring_view(L"퀸다/../../설치.exe")));
    // A name cut at a zero byte would name another file.
    std::string withZero("a.txt\0.exe", 10);
    // The length of 10 (5 + 1 + 4) keeps the zero and the .exe in the string. Without it the
    // string would end at a.txt, a good name, and the check would prove nothing.
    EXPECT_EQ(NameProblem::BadCharacter, zip::CheckEntryName(std::string_view(withZero)));
}

// The comment contains the record's own signature, so a search from the back would meet a false
// match first. The second round adds bytes that the comment length does not cover, so the record
// must be found even when its comment does not end the file.
TEST(ZipEndRecord, FoundBehindACommentAndBeforeAppendedBytes) {
    ZipLayoutOptions withComment;
    withComment.comment = "made for a test PK\x05\x06 with a fake signature inside";
    for (bool appended : {false, true}) {
        ZipImage image = BuildZip({{"a.txt", "alpha"}}, withComment);
        if (appended) image.bytes += "trailing bytes";
        size_t tail = std::min(image.bytes.size(), zip::kEndRecordSearchSize);
        const auto* data = reinterpret_cast<const uint8_t*>(image.bytes.data()) + image.bytes.size() - tail;
        // The search gets only the tail but is told the whole size, so the position it returns
        // counts from the start of the archive.
        zip::EndRecord end = zip::FindEndRecord(data, tail, image.bytes.size());
        EXPECT_EQ(image.endOffset, end.position) << appended;
        EXPECT_EQ(1u, end.entries);
        EXPECT_EQ(image.directoryOffset, end.directoryOffset);
        EXPECT_EQ(image.endOffset - image.directoryOffset, end.directorySize);
    }
}

TEST(ZipEndRecord, FaultsAreFormatErrors) {
    ZipImage good = BuildZip({{"a.txt", "alpha"}});
    // Returns a copy of the good archive with part of its end record overwritten, lowest byte
    // first as ZIP stores numbers. patched(12, 0x1000, 4) writes 00 10 00 00 over the directory
    // size, which claims 4096 bytes in a far smaller archive.
    auto patched = [&](size_t offsetInEnd, uint32_t value, int width) {
        std::string bytes = good.bytes;
        for (int i = 0; i < width; ++i) bytes[good.endOffset + offsetInEnd + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // Puts a ZIP64 locator (4 signature bytes and 16 zeros) straight before the end record and
    // sets both entry counts to 0xFFFF, the mark that the real count is in the ZIP64 record.
    std::string zip64 = good.bytes.substr(0, good.endOffset);
    zip64 += std::string("PK\x06\x07", 4) + std::string(16, '\0');
    std::string end = good.bytes.substr(good.endOffset);
    end[10] = end[11] = '\xFF';
    end[8] = end[9] = '\xFF';
    zip64 += end;
    struct {
        const char* what;
        std::string bytes;
        CZipException::Cause cause;
    } cases[] = {
        {"too small", "PK\x05\x06", CZipException::NoEndRecord},
        {"no record", Noise(5000, 1), CZipException::NoEndRecord},
        {"second disk", patched(4, 1, 2), CZipException::BadEndRecord},
        {"ZIP64", zip64, CZipException::BadEndRecord},
        {"directory past the record", patched(12, 0x1000, 4), CZipException::BadCentralDirectory},
        {"offset past the record", patched(16, 0x1000, 4), CZipException::BadCentralDirectory},
    };
    for (const auto& c : cases) {
        size_t tail = std::min(c.bytes.size(), zip::kEndRecordSearchSize);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data()) + c.bytes.size() - tail;
        try {
            zip::FindEndRecord(data, tail, c.bytes.size());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CZipException& e) {
            EXPECT_EQ(c.cause, e.m_cause) << c.what << ": " << e.what();
        }
    }
}

TEST(SystemFolderLists, PerProgramWithoutRegardToCase) {
    using R = SystemFolderRule;
    // The two programs differ only for Update204.dll and lang_other_kor.DLL, which the installer
    // always puts in the system folder and the update manager does not. The last rows show that
    // the whole name must match: a further extension, a missing one or a folder in front gives
    // DefaultFolder.
    struct {
        const wchar_t* name;
        R installer;
        R updateManager;
    } cases[] = {
        {L"Uninstall204.exe", R::Always, R::Always},
        {L"UNINSTALL204.EXE", R::Always, R::Always},
        {L"Update204.dll", R::Always, R::DefaultFolder},
        {L"lang_other_kor.DLL", R::Always, R::DefaultFolder},
        {L"mfc42.dll", R::WhenMissing, R::WhenMissing},
        {L"MFC42.DLL", R::WhenMissing, R::WhenMissing},
        {L"Mfc42Loc.Dll", R::WhenMissing, R::WhenMissing},
        {L"MFC42D.DLL", R::WhenMissing, R::WhenMissing},
        {L"MFCN42D.DLL", R::WhenMissing, R::WhenMissing},
        {L"MFCO42D.DLL", R::WhenMissing, R::WhenMissing},
        {L"msvcrtd.dll", R::WhenMissing, R::WhenMissing},
        {L"IMEKR98U.IME", R::WhenMissing, R::WhenMissing},
        {L"KT204.exe", R::DefaultFolder, R::DefaultFolder},
        {L"MFC42.DLL.bak", R::DefaultFolder, R::DefaultFolder},
        {L"sub/MFC42.DLL", R::DefaultFolder, R::DefaultFolder},
        {L"MFC42", R::DefaultFolder, R::DefaultFolder},
        {L"", R::DefaultFolder, R::DefaultFolder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.installer, SystemFolderRuleFor(SetupProgram::Installer, c.name))
            << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(c.updateManager, SystemFolderRuleFor(SetupProgram::UpdateManager, c.name))
            << testing::PrintToString(std::wstring(c.name));
    }
}
