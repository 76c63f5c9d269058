// The transfer window against the reference web service on this machine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RefService.h"
#include "tests/common/TestProcess.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "service/DataTransfer.h"
#include "service/ServiceCodes.h"
#include "service/WebService.h"
#include "tests/shell/FakePrompt.h"

namespace {

LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string Checksum(const std::string& name) {
    std::string reply = ref::Admin(L"GET", L"/admin/checksum?name=" + base::FromCodePage(name, CP_ACP));
    size_t at = reply.find("\"sha256\": \"");
    return at == std::string::npos ? std::string() : reply.substr(at + 11, 64);
}

// Finds this process's transfer window by its caption (it may be invisible).
HWND WaitTransferWindow(const wchar_t* caption, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        HWND hwnd = FindWindowW(L"#32770", caption);
        if (hwnd) return hwnd;
        Sleep(20);
    }
    return nullptr;
}

// Waits until the cancel button is enabled (the download has begun).
bool WaitDownloading(HWND dialog, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (IsWindowEnabled(GetDlgItem(dialog, 1017))) return true;
        Sleep(20);
    }
    return false;
}

// Waits until the download has put its first bytes into the file.
bool WaitFileBytes(const std::wstring& path, DWORD timeoutMs = 30000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (FileSize(path) > 0) return true;
        Sleep(20);
    }
    return false;
}

// Waits until the file has kept its size across two looks 200 ms apart: a
// read that was under way when the transfer paused has landed.
LONGLONG SettledFileSize(const std::wstring& path, DWORD timeoutMs = 30000) {
    LONGLONG last = FileSize(path);
    for (DWORD waited = 0; waited < timeoutMs; waited += 200) {
        Sleep(200);
        LONGLONG now = FileSize(path);
        if (now == last) return now;
        last = now;
    }
    return -3;
}

const wchar_t kCatalogPage[] = L"GetNewCleanerIniURL_3.0.0.asp?userkey=VRN24DEMO000001&c%5Fversion=3%2E2%2E0";

class Transfer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ref::Available()) << "the reference web service must run on 127.0.0.1:8205";
        ref::Reset();
        folder = TempFolder();
    }
    std::wstring folder;
};

class OfflineState : public IInternetState {
public:
    bool Query(DWORD& state) override {
        ++queries;
        state = INTERNET_STATE_DISCONNECTED_BY_USER;
        return true;
    }
    bool SetConnected() override {
        ++switches;
        return allowSwitch;
    }
    bool allowSwitch = false;
    int queries = 0, switches = 0;
};

}  // namespace

TEST_F(Transfer, TextAnswerKeepsItsFirstLineOnly) {
    ref::SetFailure(R"({"page":"GetDriverName_3.0.0.asp","mode":"raw","answer":"RESULT#=%TRUE*=$DRIVERNAME#=%A*=$\r\nsecond line\nthird"})");
    CDataTransfer transfer;
    std::wstring destination, answer;
    EXPECT_EQ(SVC_TEXT_RECEIVED, transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp",
                                                   L"text", destination, answer, false));
    EXPECT_EQ(L"RESULT#=%TRUE*=$DRIVERNAME#=%A*=$\r", answer) << "the carriage return before the line feed stays";
    EXPECT_EQ(L"", destination);
}

TEST_F(Transfer, ErrorPageIsAnOrdinaryTextAnswer) {
    ref::SetFailure(R"({"page":"GetDriverName_3.0.0.asp","mode":"html_error"})");
    CDataTransfer transfer;
    std::wstring destination = folder, answer;
    EXPECT_EQ(SVC_TEXT_RECEIVED, transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp",
                                                   L"text", destination, answer, false));
    EXPECT_NE(std::wstring::npos, answer.find(L"<html>"));
    EXPECT_EQ(folder, destination) << "a text answer leaves the destination as given";
}

TEST_F(Transfer, ScriptPageFileLandsInTheFolderUnderItsDispositionName) {
    CDataTransfer transfer;
    std::wstring destination = folder, answer;
    EXPECT_EQ(SVC_FILE_RECEIVED, transfer.Request(std::wstring(ref::kBaseUrl) + kCatalogPage, L"file", destination,
                                                   answer, true));
    EXPECT_EQ(folder + L"prt_info.ini", destination);
    EXPECT_EQ(Checksum("prt_info.ini"), ref::Sha256OfFile(destination));
}

TEST_F(Transfer, PlainFileToTheCallersPath) {
    CDataTransfer transfer;
    std::wstring destination = folder + L"driver.bin", answer;
    EXPECT_EQ(SVC_FILE_RECEIVED, transfer.Request(std::wstring(ref::kFilesUrl) + L"big-300KB.bin", L"file",
                                                   destination, answer, true));
    EXPECT_EQ(folder + L"driver.bin", destination);
    EXPECT_EQ(300 * 1024, FileSize(destination));
    EXPECT_EQ(Checksum("big-300KB.bin"), ref::Sha256OfFile(destination));
}

TEST_F(Transfer, FileWithoutLengthOrDisposition) {
    ref::SetFailure(R"([{"page":"files/big-100KB.bin","mode":"no_length"},{"page":"GetNewCleanerIniURL_3.0.0.asp","mode":"no_disposition"}])");
    CDataTransfer first;
    std::wstring destination = folder + L"nolength.bin", answer;
    EXPECT_EQ(SVC_FILE_RECEIVED, first.Request(std::wstring(ref::kFilesUrl) + L"big-100KB.bin", L"file",
                                                destination, answer, false));
    EXPECT_EQ(100 * 1024, FileSize(destination)) << "downloads completely without a length";
    EXPECT_EQ(Checksum("big-100KB.bin"), ref::Sha256OfFile(destination));

    CDataTransfer second;
    destination = folder + L"chosen.ini";
    EXPECT_EQ(SVC_FILE_RECEIVED, second.Request(std::wstring(ref::kBaseUrl) + kCatalogPage, L"file", destination,
                                                 answer, false));
    EXPECT_EQ(folder + L"chosen.ini", destination) << "without Content-Disposition the caller's path is used";
    EXPECT_EQ(Checksum("prt_info.ini"), ref::Sha256OfFile(destination));
}

TEST_F(Transfer, ConnectionDroppedMidBodyIsNotASuccess) {
    ref::SetFailure(R"({"page":"files/big-200KB.bin","mode":"drop"})");
    CDataTransfer transfer;
    std::wstring destination = folder + L"dropped.bin", answer;
    EXPECT_EQ(SVC_PROGRAM_ERROR, transfer.Request(std::wstring(ref::kFilesUrl) + L"big-200KB.bin", L"file",
                                                   destination, answer, false));
}

TEST_F(Transfer, CancelButtonAsksPausesAndKeepsThePartialFile) {
    ref::SetFailure(R"({"page":"files/big-2MB.bin","mode":"slow","chunk":4096,"delay":0.02})");
    struct PausingPrompt : FakePrompt {
        std::wstring path;
        LONGLONG before = -1, after = -2;
        int Show(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) override {
            // A read under way may still land; after that the transfer
            // stands still while the question is shown (the service sends
            // about 200 KB a second, so 800 ms of movement would show).
            before = SettledFileSize(path);
            Sleep(800);
            after = FileSize(path);
            return FakePrompt::Show(owner, text, title, type);
        }
    } prompt;
    prompt.path = folder + L"cancelled.bin";
    prompt.answers = {IDYES};
    std::thread clicker([&prompt] {
        HWND dialog = WaitTransferWindow(L"cancel-button");
        if (dialog && WaitDownloading(dialog) && WaitFileBytes(prompt.path))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1017, BN_CLICKED), 0);
    });
    CDataTransfer transfer(kMainProgramTransfer, &prompt);
    std::wstring destination = prompt.path, answer;
    int outcome = transfer.Request(std::wstring(ref::kFilesUrl) + L"big-2MB.bin", L"cancel-button", destination,
                                   answer, true);
    clicker.join();
    EXPECT_EQ(SVC_CANCELLED, outcome);
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(base::LoadText(61206), prompt.shown[0].text);
    EXPECT_EQ(base::LoadText(IDS_PRODUCT_NAME), prompt.shown[0].title);
    EXPECT_EQ(prompt.before, prompt.after) << "no data moves while the question is shown";
    LONGLONG partial = FileSize(destination);
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, 2 * 1024 * 1024);
}

TEST_F(Transfer, CancelAnsweredNoGoesOn) {
    ref::SetFailure(R"({"page":"files/big-300KB.bin","mode":"slow","chunk":8192,"delay":0.02})");
    FakePrompt prompt;
    prompt.answers = {IDNO};
    std::thread clicker([] {
        HWND dialog = WaitTransferWindow(L"cancel-no");
        if (dialog && WaitDownloading(dialog)) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1017, BN_CLICKED), 0);
    });
    CDataTransfer transfer(kMainProgramTransfer, &prompt);
    std::wstring destination = folder + L"kept.bin", answer;
    int outcome = transfer.Request(std::wstring(ref::kFilesUrl) + L"big-300KB.bin", L"cancel-no", destination,
                                   answer, true);
    clicker.join();
    EXPECT_EQ(SVC_FILE_RECEIVED, outcome);
    EXPECT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(300 * 1024, FileSize(destination));
}

TEST_F(Transfer, ClosingTheWindowOrEscapeCancelsWithoutAQuestion) {
    struct {
        UINT msg;
        WPARAM wParam;
    } ways[] = {{WM_CLOSE, 0}, {WM_COMMAND, IDCANCEL}};
    for (const auto& way : ways) {
        ref::SetFailure(R"({"page":"files/big-2MB.bin","mode":"slow","chunk":4096,"delay":0.02})");
        FakePrompt prompt;
        std::wstring destination = folder + L"closed.bin", answer;
        DeleteFileW(destination.c_str());
        std::thread closer([way, destination] {
            HWND dialog = WaitTransferWindow(L"close-test");
            if (dialog && WaitDownloading(dialog) && WaitFileBytes(destination))
                PostMessageW(dialog, way.msg, way.wParam, 0);
        });
        CDataTransfer transfer(kMainProgramTransfer, &prompt);
        int outcome = transfer.Request(std::wstring(ref::kFilesUrl) + L"big-2MB.bin", L"close-test", destination,
                                       answer, false);
        closer.join();
        EXPECT_EQ(SVC_CANCELLED, outcome) << way.msg;
        EXPECT_TRUE(prompt.shown.empty());
        LONGLONG partial = FileSize(destination);
        EXPECT_GT(partial, 0);
        EXPECT_LT(partial, 2 * 1024 * 1024);
    }
}

TEST_F(Transfer, WatchdogGivesUpAHangingOpenAfterFifteenSeconds) {
    ref::SetFailure(R"({"page":"GetDriverName_3.0.0.asp","mode":"hang","seconds":60})");
    CDataTransfer transfer;
    std::wstring destination, answer;
    DWORD start = GetTickCount();
    int outcome = transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"hang",
                                   destination, answer, false);
    DWORD elapsed = GetTickCount() - start;
    ref::Admin(L"POST", L"/admin/failure/clear");
    EXPECT_EQ(SVC_SERVER_UNREACHABLE, outcome);
    EXPECT_GE(elapsed, 14000u);
    EXPECT_LT(elapsed, 45000u) << "the open was given up, not waited out";
}

TEST_F(Transfer, BadUrls) {
    for (const wchar_t* url : {L"not a url", L"", L"ftp://127.0.0.1/file"}) {
        CDataTransfer transfer;
        std::wstring destination, answer;
        EXPECT_EQ(SVC_BAD_URL, transfer.Request(url, L"bad", destination, answer, false)) << url;
    }
}

TEST_F(Transfer, OfflineModeThatCannotBeLeftOpensNoWindow) {
    OfflineState state;
    CDataTransfer main(kMainProgramTransfer, nullptr, &state);
    std::wstring destination, answer;
    EXPECT_EQ(SVC_OFFLINE, main.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"offline",
                                        destination, answer, false));
    EXPECT_EQ(nullptr, main.Handle());
    EXPECT_TRUE(ref::Log().find("GetDriverName") == std::string::npos) << "nothing was sent";

    CDataTransfer updater(kUpdateManagerTransfer, nullptr, &state);
    std::wstring url = std::wstring(ref::kFilesUrl) + L"big-1KB.bin";
    std::wstring destinations[1] = {folder + L"x.bin"};
    EXPECT_EQ(17036, updater.RequestBatch(&url, 1, L"offline", destinations, answer, false));

    state.allowSwitch = true;
    CDataTransfer online(kMainProgramTransfer, nullptr, &state);
    EXPECT_EQ(SVC_TEXT_RECEIVED, online.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp",
                                                L"offline", destination, answer, false));
    EXPECT_EQ(3, state.switches);
}

TEST_F(Transfer, BatchOfTwoWhereTheFirstFails) {
    CDataTransfer transfer(kUpdateManagerTransfer);
    std::wstring urls[2] = {std::wstring(ref::kDeadBaseUrl) + L"GetNewProgram_3.0.0.asp",
                            std::wstring(ref::kFilesUrl) + L"big-10KB.bin"};
    std::wstring destinations[2] = {folder + L"first.bin", folder + L"second.bin"};
    std::wstring answer;
    EXPECT_EQ(SVC_SERVER_UNREACHABLE, transfer.RequestBatch(urls, 2, L"batch", destinations, answer, false));
    EXPECT_EQ(folder + L"first.bin", destinations[0]);
    EXPECT_EQ(-1, FileSize(destinations[0]));
    EXPECT_EQ(folder + L"second.bin", destinations[1]);
    EXPECT_EQ(10 * 1024, FileSize(destinations[1]));
}

TEST_F(Transfer, UnreachableServerTellsNetworkFromServerByTheProbe) {
    struct {
        const wchar_t* probe;
        int result;
    } cases[] = {{ref::kProbeHost, SVC_SERVER_UNREACHABLE}, {ref::kDeadProbeHost, SVC_NETWORK_NOT_READY}};
    for (const auto& c : cases) {
        ref::PointSettingsAt(ref::kDeadBaseUrl, c.probe);
        CWebService service(CWebService::MainProgram, L"probe");
        std::wstring name;
        EXPECT_EQ(c.result, service.GetDriverName(L"KEY", L"P", 6, L"3.2.0", name)) << testing::PrintToString(std::wstring(c.probe));
    }
}
