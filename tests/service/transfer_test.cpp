// The transfer window against the reference web service on this machine.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <commctrl.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "RefService.h"
#include "tests/common/TestProcess.h"
#include "base/App.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "service/DataTransfer.h"
#include "service/ServiceCodes.h"
#include "service/WebService.h"
#include "tests/shell/FakePrompt.h"
#include "updater/lang/UpdateResource.h"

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

// Finds this process's transfer window by its caption: a window on the
// display, or the message-only window of an invisible request.
HWND WaitTransferWindow(const wchar_t* caption, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        HWND hwnd = FindWindowW(L"#32770", caption);
        if (!hwnd) hwnd = FindWindowExW(HWND_MESSAGE, nullptr, L"#32770", caption);
        if (hwnd) return hwnd;
        Sleep(20);
    }
    return nullptr;
}

// Waits until the cancel button is enabled (the download has begun).
bool WaitDownloading(HWND dialog, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (IsWindowEnabled(GetDlgItem(dialog, IDC_XFER_CANCEL))) return true;
        Sleep(20);
    }
    return false;
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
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

bool FolderIsEmpty(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(find, &data));
    FindClose(find);
    return empty;
}

// A server on loopback that takes one request and holds it unanswered until
// the test lets it go, so that a worker stays in its open for as long as the
// test needs.
class HeldRequestServer {
public:
    // Longest time the server holds a request, only so that a window that
    // waits for its worker without bound cannot hang the test program.
    static constexpr DWORD kHoldBoundMs = 120000;

    HeldRequestServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof(address);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(m_listener, 4) == 0 && getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
        m_received = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this] { Serve(); });
    }
    ~HeldRequestServer() {
        Release();
        m_thread.join();
        closesocket(m_listener);
        CloseHandle(m_received);
        CloseHandle(m_go);
        WSACleanup();
    }

    std::wstring Url(const wchar_t* page) const {
        return base::Format(L"http://127.0.0.1:%u/Server/%s", static_cast<unsigned>(m_port), page);
    }
    // Lets the held request go: answered with the reply given, then the
    // connection is closed (an empty reply: just closed).
    void Release(const std::string& reply = std::string()) {
        if (WaitForSingleObject(m_go, 0) == WAIT_OBJECT_0) return;
        m_reply = reply;
        SetEvent(m_go);
    }
    bool WaitReceived(DWORD timeoutMs = 30000) { return WaitForSingleObject(m_received, timeoutMs) == WAIT_OBJECT_0; }
    // True when the request was still held when Release came, false when the
    // hold bound ran out first.
    bool HeldUntilReleased() const { return !m_boundRanOut; }

private:
    void Serve() {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(m_listener, &ready);
        timeval wait = {static_cast<long>(kHoldBoundMs / 1000), 0};
        if (select(0, &ready, nullptr, nullptr, &wait) != 1) return;
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            request.append(buffer, got);
        }
        SetEvent(m_received);
        if (WaitForSingleObject(m_go, kHoldBoundMs) != WAIT_OBJECT_0) m_boundRanOut = true;
        if (!m_boundRanOut && !m_reply.empty()) send(client, m_reply.data(), static_cast<int>(m_reply.size()), 0);
        shutdown(client, SD_SEND);
        closesocket(client);
    }

    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    HANDLE m_received, m_go;
    std::string m_reply;
    std::atomic<bool> m_boundRanOut{false};
    std::thread m_thread;
};

// The transfer window with its watchdog's clock run fast: the first real tick
// stands for all fifteen. It can post a quit message right after the watchdog
// has given up, while the grace period for the worker still runs, and it
// keeps, for each request, what tells that its worker has ended.
class FastWatchdogTransfer : public CDataTransfer {
public:
    ~FastWatchdogTransfer() override {
        for (HANDLE done : workers) CloseHandle(done);
    }
    bool quitWhenGivenUp = false;
    bool gaveUp = false;
    int ticks = 0;  // real watchdog ticks, each standing for fifteen
    std::vector<HANDLE> workers;

protected:
    BOOL OnInitDialog() override {
        BOOL result = CDataTransfer::OnInitDialog();
        HANDLE done = nullptr;
        if (WorkerDone() &&
            DuplicateHandle(GetCurrentProcess(), WorkerDone(), GetCurrentProcess(), &done, SYNCHRONIZE, FALSE, 0))
            workers.push_back(done);
        return result;
    }
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kWatchdogTimer) {
            ++ticks;
            for (int tick = 1; tick < kWatchdogTicks; ++tick) CDataTransfer::DialogProc(msg, wParam, lParam);
            INT_PTR result = CDataTransfer::DialogProc(msg, wParam, lParam);
            gaveUp = true;
            if (quitWhenGivenUp) PostQuitMessage(0);
            return result;
        }
        // With the quit, the grace period never runs out on its own.
        if (msg == WM_TIMER && wParam == kGraceTimer && quitWhenGivenUp) return TRUE;
        return CDataTransfer::DialogProc(msg, wParam, lParam);
    }
};

// Takes the quit message a modal loop handed on to the loop outside it.
bool TakeQuitMessage() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Records the window that each of its requests ran in.
class WindowRecordingTransfer : public CDataTransfer {
public:
    HWND window = nullptr;

protected:
    BOOL OnInitDialog() override {
        window = Handle();
        return CDataTransfer::OnInitDialog();
    }
};

// Holds its window back until the worker has ended: everything the worker
// reported was sent before the window was there. Records what the window
// shows when the outcome arrives.
class LateWindowTransfer : public CDataTransfer {
public:
    bool workerEndedFirst = false;
    std::wstring status;
    int position = -1, rangeMax = -1;
    bool cancelEnabled = false;

protected:
    BOOL OnInitDialog() override {
        workerEndedFirst = WorkerDone() && WaitForSingleObject(WorkerDone(), 60000) == WAIT_OBJECT_0;
        return CDataTransfer::OnInitDialog();
    }
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kCompletionMessage) {
            wchar_t text[256] = {};
            GetDlgItemTextW(Handle(), IDC_XFER_STATUS, text, 256);
            status = text;
            position = static_cast<int>(SendDlgItemMessageW(Handle(), IDC_XFER_PROGRESS, PBM_GETPOS, 0, 0));
            rangeMax = static_cast<int>(SendDlgItemMessageW(Handle(), IDC_XFER_PROGRESS, PBM_GETRANGE, FALSE, 0));
            cancelEnabled = IsWindowEnabled(GetDlgItem(Handle(), IDC_XFER_CANCEL)) != FALSE;
        }
        return CDataTransfer::DialogProc(msg, wParam, lParam);
    }
};

// The client ports of the requests for a page, in the service's log.
std::vector<int> ClientPorts(const std::wstring& page) {
    std::vector<int> ports;
    std::string log = ref::Log(page);
    const std::string key = "\"client_port\": ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + key.size()))
        ports.push_back(atoi(log.c_str() + at + key.size()));
    return ports;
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
    ref::SetFailure(
        R"({"page":"GetDriverName_3.0.0.asp","mode":"raw","answer":"RESULT#=%TRUE*=$DRIVERNAME#=%A*=$\r\nsecond line\nthird"})");
    CDataTransfer transfer;
    std::wstring destination, answer;
    EXPECT_EQ(SVC_TEXT_RECEIVED, transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"text",
                                                  destination, answer, false));
    EXPECT_EQ(L"RESULT#=%TRUE*=$DRIVERNAME#=%A*=$\r", answer) << "the carriage return before the line feed stays";
    EXPECT_EQ(L"", destination);
}

TEST_F(Transfer, ErrorPageIsAnOrdinaryTextAnswer) {
    ref::SetFailure(R"({"page":"GetDriverName_3.0.0.asp","mode":"html_error"})");
    CDataTransfer transfer;
    std::wstring destination = folder, answer;
    EXPECT_EQ(SVC_TEXT_RECEIVED, transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"text",
                                                  destination, answer, false));
    EXPECT_NE(std::wstring::npos, answer.find(L"<html>"));
    EXPECT_EQ(folder, destination) << "a text answer leaves the destination as given";
}

TEST_F(Transfer, ScriptPageFileLandsInTheFolderUnderItsDispositionName) {
    CDataTransfer transfer;
    std::wstring destination = folder, answer;
    EXPECT_EQ(SVC_FILE_RECEIVED,
              transfer.Request(std::wstring(ref::kBaseUrl) + kCatalogPage, L"file", destination, answer, true));
    EXPECT_EQ(folder + L"prt_info.ini", destination);
    EXPECT_EQ(Checksum("prt_info.ini"), ref::Sha256OfFile(destination));
}

TEST_F(Transfer, PlainFileToTheCallersPath) {
    CDataTransfer transfer;
    std::wstring destination = folder + L"driver.bin", answer;
    EXPECT_EQ(SVC_FILE_RECEIVED,
              transfer.Request(std::wstring(ref::kFilesUrl) + L"big-300KB.bin", L"file", destination, answer, true));
    EXPECT_EQ(folder + L"driver.bin", destination);
    EXPECT_EQ(300 * 1024, FileSize(destination));
    EXPECT_EQ(Checksum("big-300KB.bin"), ref::Sha256OfFile(destination));
}

TEST_F(Transfer, FileWithoutLengthOrDisposition) {
    ref::SetFailure(
        R"([{"page":"files/big-100KB.bin","mode":"no_length"},{"page":"GetNewCleanerIniURL_3.0.0.asp","mode":"no_disposition"}])");
    CDataTransfer first;
    std::wstring destination = folder + L"nolength.bin", answer;
    EXPECT_EQ(SVC_FILE_RECEIVED,
              first.Request(std::wstring(ref::kFilesUrl) + L"big-100KB.bin", L"file", destination, answer, false));
    EXPECT_EQ(100 * 1024, FileSize(destination)) << "downloads completely without a length";
    EXPECT_EQ(Checksum("big-100KB.bin"), ref::Sha256OfFile(destination));

    CDataTransfer second;
    destination = folder + L"chosen.ini";
    EXPECT_EQ(SVC_FILE_RECEIVED,
              second.Request(std::wstring(ref::kBaseUrl) + kCatalogPage, L"file", destination, answer, false));
    EXPECT_EQ(folder + L"chosen.ini", destination) << "without Content-Disposition the caller's path is used";
    EXPECT_EQ(Checksum("prt_info.ini"), ref::Sha256OfFile(destination));
}

TEST_F(Transfer, ConnectionDroppedMidBodyIsNotASuccess) {
    ref::SetFailure(R"({"page":"files/big-200KB.bin","mode":"drop"})");
    CDataTransfer transfer;
    std::wstring destination = folder + L"dropped.bin", answer;
    EXPECT_EQ(SVC_PROGRAM_ERROR,
              transfer.Request(std::wstring(ref::kFilesUrl) + L"big-200KB.bin", L"file", destination, answer, false));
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
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_XFER_CANCEL, BN_CLICKED), 0);
    });
    CDataTransfer transfer(kMainProgramTransfer, &prompt);
    std::wstring destination = prompt.path, answer;
    int outcome =
        transfer.Request(std::wstring(ref::kFilesUrl) + L"big-2MB.bin", L"cancel-button", destination, answer, true);
    clicker.join();
    EXPECT_EQ(SVC_CANCELLED, outcome);
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(base::LoadText(IDS_XFER_CANCEL_ASK), prompt.shown[0].text);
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
        if (dialog && WaitDownloading(dialog))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_XFER_CANCEL, BN_CLICKED), 0);
    });
    CDataTransfer transfer(kMainProgramTransfer, &prompt);
    std::wstring destination = folder + L"kept.bin", answer;
    int outcome =
        transfer.Request(std::wstring(ref::kFilesUrl) + L"big-300KB.bin", L"cancel-no", destination, answer, true);
    clicker.join();
    EXPECT_EQ(SVC_FILE_RECEIVED, outcome);
    EXPECT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(300 * 1024, FileSize(destination));
}

// What the window shows of each program's copy: the status line while the
// request starts and once a file comes in, and the cancel button's caption.
TEST_F(Transfer, StatusLineAndCancelButtonOfEachProgram) {
    struct {
        const TransferFlavor& flavor;
        UINT buttonText;
    } cases[] = {{kMainProgramTransfer, IDS_CANCEL}, {kUpdateManagerTransfer, UPD_IDS_XFER_CANCEL_BUTTON}};
    auto run = [](const TransferFlavor& flavor, const std::wstring& url, const wchar_t* caption,
                  std::wstring destination) {
        CDataTransfer transfer(flavor);
        std::wstring answer;
        return flavor.watchdog ? transfer.Request(url, caption, destination, answer, true)
                               : transfer.RequestBatch(&url, 1, caption, &destination, answer, true);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flavor.agent);
        // Starting: the server holds the request until the window has been read.
        HeldRequestServer server;
        std::wstring status, button;
        bool seen = false, enabled = true;
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 4\r\n\r\ndata";
        std::thread starting([&] {
            HWND dialog = WaitTransferWindow(L"texts-starting");
            if (dialog && server.WaitReceived()) {
                seen = true;
                status = ItemText(dialog, IDC_XFER_STATUS);
                button = ItemText(dialog, IDC_XFER_CANCEL);
                enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_XFER_CANCEL)) != FALSE;
            }
            server.Release(reply);
        });
        int outcome = run(c.flavor, server.Url(L"starting.bin"), L"texts-starting", folder + L"starting.bin");
        starting.join();
        EXPECT_EQ(SVC_FILE_RECEIVED, outcome);
        ASSERT_TRUE(seen) << "the window came up and its request reached the server";
        EXPECT_EQ(base::LoadText(IDS_XFER_CONNECTING), status);
        EXPECT_EQ(base::LoadText(c.buttonText), button);
        EXPECT_FALSE(enabled) << "no cancel while the request starts";

        // Downloading: the status line changes once the file comes in.
        ref::SetFailure(R"({"page":"files/big-300KB.bin","mode":"slow","chunk":8192,"delay":0.02})");
        status.clear();
        std::thread downloading([&status] {
            HWND dialog = WaitTransferWindow(L"texts-downloading");
            if (dialog && WaitDownloading(dialog)) status = ItemText(dialog, IDC_XFER_STATUS);
        });
        outcome = run(c.flavor, std::wstring(ref::kFilesUrl) + L"big-300KB.bin", L"texts-downloading",
                      folder + L"downloading.bin");
        downloading.join();
        EXPECT_EQ(SVC_FILE_RECEIVED, outcome);
        EXPECT_EQ(base::LoadText(IDS_XFER_DOWNLOADING), status);
    }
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
        int outcome =
            transfer.Request(std::wstring(ref::kFilesUrl) + L"big-2MB.bin", L"close-test", destination, answer, false);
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
    int outcome =
        transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"hang", destination, answer, false);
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
    EXPECT_EQ(SVC_UPDATE_OFFLINE, updater.RequestBatch(&url, 1, L"offline", destinations, answer, false));

    state.allowSwitch = true;
    CDataTransfer online(kMainProgramTransfer, nullptr, &state);
    EXPECT_EQ(SVC_TEXT_RECEIVED, online.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"offline",
                                                destination, answer, false));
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
        EXPECT_EQ(c.result, service.GetDriverName(L"KEY", L"P", 6, L"3.2.0", name))
            << testing::PrintToString(std::wstring(c.probe));
    }
}

TEST_F(Transfer, FileAnswerWithoutADestinationIsRefusedAndWritesNothing) {
    // A hidden text query passes no destination; when its page answers with a
    // named file, the bare name would land in the current folder.
    struct {
        const TransferFlavor& flavor;
        int outcome;
    } cases[] = {{kMainProgramTransfer, SVC_PROGRAM_ERROR}, {kUpdateManagerTransfer, SVC_SERVER_ERROR}};
    wchar_t previous[MAX_PATH] = {};
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, previous));
    for (const auto& c : cases) {
        std::wstring current = TempFolder();
        ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
        CDataTransfer transfer(c.flavor);
        std::wstring url = std::wstring(ref::kBaseUrl) + kCatalogPage, destination, answer;
        int outcome = c.flavor.watchdog
                          ? transfer.Request(url, L"no-destination", destination, answer, false)
                          : transfer.RequestBatch(&url, 1, L"no-destination", &destination, answer, false);
        SetCurrentDirectoryW(previous);
        EXPECT_EQ(c.outcome, outcome) << c.flavor.agent;
        EXPECT_EQ(L"", destination) << c.flavor.agent;
        EXPECT_TRUE(FolderIsEmpty(current)) << c.flavor.agent << ": nothing may land in the current folder";
    }
    EXPECT_NE(std::string::npos, ref::Log(L"GetNewCleanerIniURL_3.0.0.asp").find("\"kind\": \"file\""))
        << "the page did answer with a file";
}

TEST_F(Transfer, ClosingAfterTheWatchdogGaveUpDoesNotWaitForTheHungWorker) {
    // The session is closed but the open does not come back (as under this
    // Wine); a quit message then ends the window's loop before the grace
    // period for the worker has run out.
    HeldRequestServer server;
    FastWatchdogTransfer transfer;
    transfer.quitWhenGivenUp = true;
    std::wstring destination, answer;
    int outcome =
        transfer.Request(server.Url(L"GetDriverName_3.0.0.asp"), L"quit-after-watchdog", destination, answer, false);
    bool held = server.HeldUntilReleased();
    server.Release();
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_TRUE(transfer.gaveUp) << "the watchdog ran";
    EXPECT_TRUE(held) << "the window waited until the server let go of the request";
    EXPECT_EQ(SVC_CANCELLED, outcome);
}

TEST_F(Transfer, ATransferUsedAgainDoesNotShareTheWorkerItLeftBehind) {
    // The first request's worker hangs in its open past the watchdog and is
    // left behind; the same transfer object then runs a second request. When
    // the first worker finally gets its answer, the second request's results
    // must stay as they are.
    HeldRequestServer server;
    FastWatchdogTransfer transfer;
    std::wstring destination, answer;
    ASSERT_EQ(SVC_SERVER_UNREACHABLE,
              transfer.Request(server.Url(L"GetDriverName_3.0.0.asp"), L"left-behind", destination, answer, false));
    ASSERT_TRUE(server.WaitReceived()) << "the first worker's request is held by the server";
    ASSERT_EQ(1u, transfer.workers.size()) << "the first window started its worker";
    HANDLE leftBehind = transfer.workers[0];

    ref::SetFailure(
        R"({"page":"GetDriverName_3.0.0.asp","mode":"raw","answer":"RESULT#=%TRUE*=$DRIVERNAME#=%FRESH*=$"})");
    EXPECT_EQ(SVC_TEXT_RECEIVED, transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp",
                                                  L"used-again", destination, answer, false));
    EXPECT_EQ(L"RESULT#=%TRUE*=$DRIVERNAME#=%FRESH*=$", answer);

    // Now the first worker's open comes back with an answer of its own.
    std::string stale = "RESULT#=%TRUE*=$DRIVERNAME#=%STALE*=$";
    server.Release("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(stale.size()) +
                   "\r\n\r\n" + stale);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(leftBehind, 60000)) << "the worker left behind has ended";
    EXPECT_EQ("RESULT#=%TRUE*=$DRIVERNAME#=%FRESH*=$", transfer.AnswerBytes())
        << "the worker left behind wrote into the later request's answer";
}

TEST_F(Transfer, InvisibleRequestsOfAThreadShareOneWindow) {
    const std::wstring url = std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp";
    std::set<HWND> windows;
    for (int i = 0; i < 3; ++i) {
        WindowRecordingTransfer transfer;
        std::wstring destination, answer;
        ASSERT_EQ(SVC_TEXT_RECEIVED, transfer.Request(url, L"shared", destination, answer, false));
        EXPECT_NE(std::wstring::npos, answer.find(L"RESULT#=%")) << i;
        windows.insert(transfer.window);
    }
    ASSERT_EQ(1u, windows.size()) << "the later requests ran in the window the first one left";
    HWND kept = *windows.begin();
    EXPECT_TRUE(IsWindow(kept));
    EXPECT_FALSE(IsWindowVisible(kept));
    // Nothing on the display: no top-level window a window list would show.
    EXPECT_EQ(kept, FindWindowExW(HWND_MESSAGE, nullptr, L"#32770", L"shared"));
    EXPECT_NE(GetDesktopWindow(), GetAncestor(kept, GA_PARENT));
    std::pair<HWND, bool> listed{kept, false};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& look = *reinterpret_cast<std::pair<HWND, bool>*>(param);
            if (hwnd == look.first) look.second = true;
            return !look.second;
        },
        reinterpret_cast<LPARAM>(&listed));
    EXPECT_FALSE(listed.second) << "the kept window is among the top-level windows";
    // WinINet keeps the connection for the next request (across sessions).
    std::vector<int> ports = ClientPorts(L"GetDriverName_3.0.0.asp");
    ASSERT_EQ(3u, ports.size());
    EXPECT_EQ(ports[0], ports[1]) << "the second request went out on the first one's connection";
    EXPECT_EQ(ports[0], ports[2]) << "the third request went out on the first one's connection";

    // A visible request has a window of its own; the kept one stays.
    WindowRecordingTransfer shown;
    std::wstring destination = folder + L"shown.bin", answer;
    ASSERT_EQ(SVC_FILE_RECEIVED,
              shown.Request(std::wstring(ref::kFilesUrl) + L"big-10KB.bin", L"shown", destination, answer, true));
    EXPECT_NE(kept, shown.window);
    EXPECT_FALSE(IsWindow(shown.window));
    EXPECT_TRUE(IsWindow(kept));
}

TEST_F(Transfer, WhatReachesTheKeptWindowBetweenRequestsDoesNotTouchTheNextOne) {
    const std::wstring url = std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp";
    WindowRecordingTransfer first;
    std::wstring destination, answer;
    ASSERT_EQ(SVC_TEXT_RECEIVED, first.Request(url, L"stale", destination, answer, false));
    // A close meant for the first request, and an outcome, arrive late.
    ASSERT_TRUE(PostMessageW(first.window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageW(first.window, CDataTransfer::kCompletionMessage, SVC_SERVER_UNREACHABLE, 0));
    WindowRecordingTransfer second;
    EXPECT_EQ(SVC_TEXT_RECEIVED, second.Request(url, L"stale", destination, answer, false));
    EXPECT_EQ(first.window, second.window);
    EXPECT_NE(std::wstring::npos, answer.find(L"RESULT#=%"));
}

TEST_F(Transfer, TheWindowAThreadKeptGoesWithTheThread) {
    HWND kept = nullptr;
    int outcome = 0;
    std::thread requester([&] {
        WindowRecordingTransfer transfer;
        std::wstring destination, answer;
        outcome = transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"thread", destination,
                                   answer, false);
        kept = transfer.window;
        if (!IsWindow(kept)) kept = nullptr;  // not kept at all
    });
    requester.join();
    EXPECT_EQ(SVC_TEXT_RECEIVED, outcome);
    ASSERT_NE(nullptr, kept) << "the thread kept its window while it ran";
    bool gone = false;
    for (DWORD waited = 0; waited < 30000 && !gone; waited += 20) {
        gone = !IsWindow(kept);
        if (!gone) Sleep(20);
    }
    EXPECT_TRUE(gone) << "the window of a thread that ended is destroyed";
}

namespace {
int g_mainEnables = 0;
WNDPROC g_mainProc = nullptr;
LRESULT CALLBACK CountEnables(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENABLE) ++g_mainEnables;
    return CallWindowProcW(g_mainProc, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST_F(Transfer, AnInvisibleRequestOfAWorkerThreadLeavesTheMainWindowOfTheUserInterfaceThreadAlone) {
    // The program's main window belongs to the user-interface thread, here
    // the test's, which keeps serving its messages while a worker thread
    // asks the service.
    struct App : base::CApp {
        bool InitInstance() override { return false; }
    } app;
    HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, main);
    app.SetMainWindow(main);
    g_mainEnables = 0;
    g_mainProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountEnables)));
    std::atomic<bool> done{false};
    int outcome = 0;
    std::thread worker([&] {
        CDataTransfer transfer;
        std::wstring destination, answer;
        outcome = transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"worker", destination,
                                   answer, false);
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    worker.join();
    EXPECT_EQ(SVC_TEXT_RECEIVED, outcome);
    EXPECT_EQ(0, g_mainEnables) << "the worker's request disabled and enabled the other thread's window";
    EXPECT_TRUE(IsWindowEnabled(main));
    SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
    DestroyWindow(main);
}

TEST_F(Transfer, AnInvisibleRequestLeavesTheFocusWhereItWas) {
    // On a thread of its own, so that the first request makes its window and
    // the second runs in the one the first left.
    HWND focusAfter[2] = {}, activeAfter[2] = {};
    HWND own = nullptr;
    int outcomes[2] = {};
    std::thread user([&] {
        own = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 240, 120, nullptr, nullptr,
                              nullptr, nullptr);
        SetForegroundWindow(own);
        SetFocus(own);
        for (int i = 0; i < 2; ++i) {
            CDataTransfer transfer;
            std::wstring destination, answer;
            outcomes[i] = transfer.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"focus",
                                           destination, answer, false);
            focusAfter[i] = GetFocus();
            activeAfter[i] = GetActiveWindow();
        }
        DestroyWindow(own);
    });
    user.join();
    ASSERT_NE(nullptr, own);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(SVC_TEXT_RECEIVED, outcomes[i]) << i;
        EXPECT_EQ(own, focusAfter[i]) << i << ": the user's window keeps the keyboard focus";
        EXPECT_EQ(own, activeAfter[i]) << i << ": the user's window stays the active one";
    }
}

TEST_F(Transfer, WhatTheWorkerReportsBeforeItsWindowIsUpReachesTheWindowInOrder) {
    // The worker starts while its window is made; here it is done before the
    // window comes up. Status, button, progress and outcome still arrive, in
    // the order they were sent.
    for (bool visible : {false, true}) {
        LateWindowTransfer transfer;
        std::wstring destination = folder + (visible ? L"late-shown.bin" : L"late.bin"), answer;
        ASSERT_EQ(SVC_FILE_RECEIVED, transfer.Request(std::wstring(ref::kFilesUrl) + L"big-10KB.bin", L"late",
                                                      destination, answer, visible))
            << visible;
        EXPECT_TRUE(transfer.workerEndedFirst) << visible;
        EXPECT_EQ(base::LoadText(IDS_XFER_DOWNLOADING), transfer.status) << visible;
        EXPECT_TRUE(transfer.cancelEnabled) << visible;
        if (visible) {
            EXPECT_EQ(10, transfer.rangeMax);
            EXPECT_EQ(10, transfer.position);
        } else {
            // The bar of a window that shows nothing is left alone.
            EXPECT_EQ(100, transfer.rangeMax);
            EXPECT_EQ(0, transfer.position);
        }
        EXPECT_EQ(10240, FileSize(destination)) << visible;
    }
    // A failure the worker met before the window was up is the outcome.
    LateWindowTransfer refused;
    std::wstring destination, answer;
    EXPECT_EQ(SVC_BAD_URL, refused.Request(L"ftp://127.0.0.1/file", L"late", destination, answer, false));
}

namespace {

// While set, the system refuses this thread's dialogs once the server holds
// a request.
HeldRequestServer* g_refuseDialogsAfter = nullptr;

LRESULT CALLBACK RefuseDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && g_refuseDialogsAfter) {
        const wchar_t* name = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass;
        bool dialog = IS_INTRESOURCE(name) ? name == MAKEINTRESOURCEW(32770) : wcscmp(name, L"#32770") == 0;
        if (dialog) {
            g_refuseDialogsAfter->WaitReceived();
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST_F(Transfer, AWindowThatCannotBeMadeStopsTheWorkerThatStartedWithIt) {
    // The system refuses the window once the worker is in its open (the
    // server holds the request): the request ends at once as a failure.
    HeldRequestServer server;
    g_refuseDialogsAfter = &server;
    HHOOK hook = SetWindowsHookExW(WH_CBT, &RefuseDialogs, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    CDataTransfer transfer;
    std::wstring destination, answer;
    int outcome = transfer.Request(server.Url(L"GetDriverName_3.0.0.asp"), L"no-window", destination, answer, true);
    UnhookWindowsHookEx(hook);
    g_refuseDialogsAfter = nullptr;
    bool received = server.WaitReceived(0);
    bool untilReleased = server.HeldUntilReleased();
    server.Release();
    EXPECT_TRUE(received) << "the worker was in its open before the window was refused";
    EXPECT_EQ(SVC_PROGRAM_ERROR, outcome);
    EXPECT_TRUE(untilReleased) << "the request ended without waiting for the server";

    CDataTransfer next;
    EXPECT_EQ(SVC_TEXT_RECEIVED,
              next.Request(std::wstring(ref::kBaseUrl) + L"GetDriverName_3.0.0.asp", L"next", destination, answer, false));
}

TEST_F(Transfer, TheWatchdogBoundsOnlyTheOpenNotTheReadsThatFollow) {
    // About three seconds of reading: every watchdog tick (each standing for
    // all fifteen) comes while the file is read, and none may cut it.
    ref::SetFailure(R"({"page":"files/big-2MB.bin","mode":"slow","chunk":4096,"delay":0.006})");
    FastWatchdogTransfer transfer;
    std::wstring destination = folder + L"read-long.bin", answer;
    EXPECT_EQ(SVC_FILE_RECEIVED,
              transfer.Request(std::wstring(ref::kFilesUrl) + L"big-2MB.bin", L"read-long", destination, answer, false));
    EXPECT_GE(transfer.ticks, 1) << "the read outlasted a tick";
    EXPECT_EQ(2 * 1024 * 1024, FileSize(destination));
}
