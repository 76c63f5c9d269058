/*
 * Tests the log from its single lines up to the frame that writes them. Formatting and parsing are
 * checked on plain strings, the file functions on temporary paths, and the record counter on a
 * wiped product key. The last tests create the real frame with scripted prompts and a service
 * address that does not answer. They store registry values before LoadFrame, but point the log
 * path at a temporary file after it.
 */
#include <gtest/gtest.h>

#include "FakePrompt.h"
#include "TestRegistry.h"
#include "TestSupport.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "core/DiagnosisLog.h"
#include "shell/KT204Frame.h"
#include "core/LogLine.h"

TEST(LogLine, FormatWithoutLeadingZeros) {
    EXPECT_EQ("2004/11/5 text\r\n", MakeLogLine(2004, 11, 5, "text"));
    EXPECT_EQ("2026/1/15 a b\r\n", MakeLogLine(2026, 1, 15, "a b"));
}

TEST(LogLine, ParsingRules) {
    // Six lines go in and three come out. The first space ends the date and the rest is trimmed,
    // so "nospace" has no text and is dropped, while the last line counts even without a line end.
    auto entries = ParseLogText(
        "2004/11/5 first entry\r\n"
        "2004/11/6\r\n"  // date only: skipped
        "   \r\n"        // blank: skipped
        "2004/11/7   padded text  \r\n"
        "nospace\n"
        "2005/1/1 last without newline");
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("2004/11/5", entries[0].date);
    EXPECT_EQ("first entry", entries[0].text);
    EXPECT_EQ("2004/11/7", entries[1].date);
    EXPECT_EQ("padded text", entries[1].text);
    EXPECT_EQ("2005/1/1", entries[2].date);
    EXPECT_EQ("last without newline", entries[2].text);
    EXPECT_TRUE(ParseLogText("").empty());
}

TEST(LogFile, AppendsInTheAnsiCodePageAndReadsBack) {
    std::wstring path = TempFile(L"log");
    CLogFile::AppendLine(path, L"LP-1200 진단 성공 : 포트변경");
    CLogFile::AppendLine(path, L"second");
    // The stale entries show that a read replaces what the vectors held: two entries are expected
    // below, not three.
    std::vector<std::wstring> dates = {L"stale"}, texts = {L"stale"};
    ASSERT_TRUE(CLogFile::ReadAll(path, dates, texts));
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(L"LP-1200 진단 성공 : 포트변경", texts[0]);
    EXPECT_EQ(L"second", texts[1]);
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(base::Format(L"%d/%d/%d", now.wYear, now.wMonth, now.wDay), dates[0]);

    // The bytes on disk: code page 949, CR LF, no byte-order mark.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char bytes[256] = {};
    DWORD got = 0;
    ReadFile(h, bytes, sizeof(bytes), &got, nullptr);
    CloseHandle(h);
    std::string content(bytes, got);
    // The Korean text is spelled out as bytes, so a wrong conversion cannot hide by being wrong in
    // the same way on both sides.
    std::string expected = base::ToCodePage(base::Format(L"%d/%d/%d ", now.wYear, now.wMonth, now.wDay), 949) +
                           "LP-1200 \xC1\xF8\xB4\xDC \xBC\xBA\xB0\xF8 : \xC6\xF7\xC6\xAE\xBA\xAF\xB0\xE6\r\n";
    // Position 0 also rules out a byte-order mark, which would shift the match. The second line
    // follows, so the whole content is not compared.
    EXPECT_EQ(0u, content.find(expected));

    CLogFile::Delete(path);
    // The vectors still hold the two entries read above; a failed read must empty them too.
    EXPECT_FALSE(CLogFile::ReadAll(path, dates, texts));
    EXPECT_TRUE(dates.empty());
    EXPECT_TRUE(texts.empty());
}

TEST(LogFile, AppendToAFolderThatDoesNotExistLosesTheLineSilently) {
    std::wstring path = TempFile(L"dir") + L"\\missing\\KT204.log";
    CLogFile::AppendLine(path, L"lost");
    std::vector<std::wstring> dates, texts;
    EXPECT_FALSE(CLogFile::ReadAll(path, dates, texts));
}

using LogCounter = CleanRegistryTest;

TEST_F(LogCounter, ThousandStaysThousandOneRestarts) {
    // Each row gives the count before the call, the count the record carries and the count left in
    // the registry. Taking 1000 leaves 1000, since this call does not count up; taking 1001 still
    // carries 1001 but leaves 0. With nothing stored the record carries 0, and the later read
    // gives 0xFFFFFFFF rather than 0, so no zero was written.
    struct {
        bool stored;
        DWORD before, carried, after;
    } cases[] = {{false, 0, 0, 0xFFFFFFFF},
                 {true, 0, 0, 0},
                 {true, 1000, 1000, 1000},
                 {true, 1001, 1001, 0},
                 {true, 5000, 5000, 0}};
    for (const auto& c : cases) {
        // Wiped for each row, so that no count from the row before is left.
        WipeProductKey();
        if (c.stored) store.WriteNumber(L"LogCount", c.before);
        EXPECT_EQ(c.carried, TakeLogCount(store)) << c.before;
        EXPECT_EQ(c.after, regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"LogCount")) << c.before;
    }
    EXPECT_EQ(L"사용자 Admin계정 실패 #1001", MakeLogDetail(L"사용자 Admin계정 실패", 1001));
}

TEST(ErrorTrace, LastErrorWithAMessageOrZero) {
    // ErrorTrace picks up the thread's last error, so the code is set directly before each call,
    // with nothing between that could change it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), ErrorTrace(L"GetPrinterList 2"));
    SetLastError(0);
    EXPECT_EQ(0u, ErrorTrace(L"GetPrinterList 3"));
    SetLastError(0x2FFFFFF);  // no message text for it
    EXPECT_EQ(0u, ErrorTrace(L"GetPrinterList 4"));
}

namespace {

class FrameLog : public CleanRegistryTest {
protected:
    void SetUp() override {
        // Runs first because it wipes the key that the next lines fill.
        CleanRegistryTest::SetUp();
        store.WriteNumber(L"ProgramAutoExecPre", 1);
        // A key of this length is accepted as it stands; a short one would make the frame request
        // a new one and show a prompt, which would upset the counts of shown messages.
        store.WriteString(L"UserKey", L"ABCDEFGHIJKLMNO");
        store.WriteString(L"ServiceBaseUrl", L"http://127.0.0.1:1/Server/");
        store.WriteString(L"ProbeHost", L"127.0.0.4");
    }
    FakePrompt prompt;
};

}  // namespace

TEST_F(FrameLog, LocalLinesOnlyWhenTheUserKeepsALog) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    std::wstring path = TempFile(L"klog");
    frame.Settings().m_strLogFilePath = path;
    frame.Settings().m_nUserLogSave = 0;
    frame.WriteLocalLine(L"not kept");
    std::vector<std::wstring> dates, texts;
    EXPECT_FALSE(CLogFile::ReadAll(path, dates, texts));
    frame.Settings().m_nUserLogSave = 1;
    frame.WriteLocalLine(L"kept");
    ASSERT_TRUE(CLogFile::ReadAll(path, dates, texts));
    // Exactly one entry: the line refused earlier was dropped, not held back until logging was
    // switched on.
    EXPECT_EQ(std::vector<std::wstring>{L"kept"}, texts);
    CLogFile::Delete(path);
}

TEST_F(FrameLog, ClearAsksAndDeletesOnlyOnYes) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    std::wstring path = TempFile(L"clog");
    frame.Settings().m_strLogFilePath = path;
    // No UserLogSave value is stored here, so this line relies on the setting's default. The read
    // after the No answer confirms that it was written.
    frame.WriteLocalLine(L"entry");

    EXPECT_FALSE(frame.ClearUserLog(0)) << "an empty page asks nothing";
    EXPECT_TRUE(prompt.shown.empty());

    prompt.answers = {IDNO};
    EXPECT_FALSE(frame.ClearUserLog(1));
    std::vector<std::wstring> dates, texts;
    EXPECT_TRUE(CLogFile::ReadAll(path, dates, texts));

    prompt.answers = {IDYES};
    EXPECT_TRUE(frame.ClearUserLog(1));
    EXPECT_FALSE(CLogFile::ReadAll(path, dates, texts));
    // One question for No and one for Yes; the call with 0 added none.
    ASSERT_EQ(2u, prompt.shown.size());
    EXPECT_EQ(base::LoadText(IDS_LOG_CLEAR_ASK), prompt.shown[1].text);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), prompt.shown[1].type);
    EXPECT_EQ(0, frame.Settings().m_bBusy);
}

TEST_F(FrameLog, RecordsAreSentWhateverTheAnswer) {
    store.WriteNumber(L"LogCount", 1001);
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    EXPECT_EQ(1, frame.SendLogRecord(6, L"", L"text", 18)) << "a failing network never fails the caller";
    // The count restarts from 1001 to 0 although the record never reached a service, so the
    // restart does not depend on a successful send.
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"LogCount"));
    EXPECT_TRUE(prompt.shown.empty()) << "no message for a record";
}
