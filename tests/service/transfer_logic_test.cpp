#include <gtest/gtest.h>

#include "service/DataTransfer.h"
#include "service/ServiceCodes.h"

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
        bool refused = !c.refused;
        EXPECT_EQ(c.name, CDataTransfer::DispositionFileName(c.header, refused))
            << testing::PrintToString(std::wstring(c.header));
        EXPECT_EQ(c.refused, refused) << testing::PrintToString(std::wstring(c.header));
    }
}
