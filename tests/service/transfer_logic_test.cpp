/*
 * Checks the parts of a transfer that are decided without a connection: which result code an error
 * number gives, which file name a Content-Disposition header may supply, and how an answer is cut
 * to its first line. Each test runs a table of inputs through static functions of CDataTransfer or
 * through svc::AddAnswerChunk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/DataTransfer.h"
#include "service/ServiceCodes.h"
#include "service/TransferText.h"
#include "tests/common/FileNameCases.h"

// The first four numbers mean an unreachable server to both programs. The others give a program
// error in the main program and a server error in the update manager, so the flavor argument
// matters only for those.
TEST(TransferLogic, InternetErrorNumbers) {
    struct {
        DWORD error;
        int main, updater;
    } cases[] = {
        {2, SVC_SERVER_UNREACHABLE, SVC_SERVER_UNREACHABLE},
        {12002, SVC_SERVER_UNREACHABLE, SVC_SERVER_UNREACHABLE},
        {12007, SVC_SERVER_UNREACHABLE, SVC_SERVER_UNREACHABLE},
        {12029, SVC_SERVER_UNREACHABLE, SVC_SERVER_UNREACHABLE},
        {12030, SVC_PROGRAM_ERROR, SVC_SERVER_ERROR},
        {12017, SVC_PROGRAM_ERROR, SVC_SERVER_ERROR},
        {5, SVC_PROGRAM_ERROR, SVC_SERVER_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.main, CDataTransfer::MapInternetError(c.error, kMainProgramTransfer)) << c.error;
        EXPECT_EQ(c.updater, CDataTransfer::MapInternetError(c.error, kUpdateManagerTransfer)) << c.error;
    }
}

// The marker "filename=" is dropped even when it occurs twice, and what remains must be a bare
// file name. Paths, drive prefixes, device names, quotes and a trailing dot are refused with an
// empty name. An empty name alone is no refusal: an empty header gives one too, so callers need
// the flag to tell them apart.
TEST(TransferLogic, ContentDispositionNames) {
    struct {
        const wchar_t* header;
        const wchar_t* name;
        bool refused;
    } cases[] = {
        {L"filename=LP1200.exe", L"LP1200.exe", false},
        {L"", L"", false},                                             // no header: the caller's path stays
        {L"attachment; filename=a.zip", L"attachment; a.zip", false},  // other text stays in the name
        {L"filename=filename=b.zip", L"b.zip", false},
        {L"filename=프린터.zip", L"프린터.zip", false},
        {L"filename=..\\..\\Windows\\evil.exe", L"", true},
        {L"filename=../evil.exe", L"", true},
        {L"filename=C:evil.exe", L"", true},
        {L"filename=sub\\a.exe", L"", true},
        {L"filename=..", L"", true},
        {L"filename=CON", L"", true},
        {L"filename=lpt1.txt", L"", true},
        {L"filename=\"quoted.zip\"", L"", true},
        {L"filename=a.exe.", L"", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // the flag unwritten.
        bool refused = !c.refused;
        EXPECT_EQ(c.name, CDataTransfer::DispositionFileName(c.header, refused))
            << testing::PrintToString(std::wstring(c.header));
        EXPECT_EQ(c.refused, refused) << testing::PrintToString(std::wstring(c.header));
    }
}

TEST(TransferLogic, ContentDispositionNamesFollowTheOneFileNameRule) {
    for (const FileNameCase& c : kFileNameCases) {
        if (!*c.name) continue;  // "filename=" alone names nothing: the caller's path stays
        std::wstring name = c.name;
        // Again the opposite of what is expected: a name without a problem starts out as refused.
        bool refused = c.problem == names::NameProblem::None;
        std::wstring got = CDataTransfer::DispositionFileName(L"filename=" + name, refused);
        EXPECT_EQ(c.problem != names::NameProblem::None, refused) << testing::PrintToString(name);
        EXPECT_EQ(c.problem == names::NameProblem::None ? name : std::wstring(), got) << testing::PrintToString(name);
    }
}

// The line feed ends the answer and is dropped with what follows it, while a carriage return
// before it stays. In the last case the first chunk leaves room for one byte, so only "b" of "bcd"
// is kept and the full line counts as complete.
TEST(TransferLogic, AnswerKeepsItsFirstLineWhateverTheChunks) {
    struct {
        std::vector<std::string> chunks;
        std::string line;
        size_t chunksTaken;  // chunks read until the answer was complete, or all
        bool complete;
    } cases[] = {
        {{"RESULT#=%TRUE*=$\r\nsecond line\n"}, "RESULT#=%TRUE*=$\r", 1, true},
        {{"RESULT#=%TR", "UE*=$", "\nnext", "never read"}, "RESULT#=%TRUE*=$", 3, true},
        {{"\nall of it on the second line"}, "", 1, true},
        {{"no line feed ", "at all"}, "no line feed at all", 2, false},
        {{std::string(svc::kMaxAnswerLine - 1, 'a'), "bcd", "never read"},
         std::string(svc::kMaxAnswerLine - 1, 'a') + "b",
         2,
         true},
    };
    for (const auto& c : cases) {
        std::string answer;
        size_t taken = 0;
        bool complete = false;
        for (const std::string& chunk : c.chunks) {
            ++taken;
            // The assignment is intended: a true result means that no more data is needed, so the
            // loop stops as a reader would and the "never read" chunks stay untouched.
            if ((complete = svc::AddAnswerChunk(answer, chunk.data(), chunk.size()))) break;
        }
        EXPECT_EQ(c.line, answer);
        EXPECT_EQ(c.chunksTaken, taken);
        EXPECT_EQ(c.complete, complete);
    }
}
