// The queue of log records the service did not get: its file format, the
// file-backed queue across a restart, and how the client keeps and sends
// records against a scripted transport.
#include <gtest/gtest.h>
#include <windows.h>

#include "FakeTransport.h"
#include "core/LogQueue.h"
#include "core/LogQueueFormat.h"
#include "core/WholeFile.h"

namespace {

logq::Record R(int n) {
    return {"VRN24TEST000001",
            "Varnelo LP-1200 Series",
            "detail " + std::to_string(n) + " #" + std::to_string(n),
            "KOR",
            1,
            n};
}

std::vector<int> Classes(const std::vector<logq::Record>& records) {
    std::vector<int> classes;
    for (const logq::Record& r : records) classes.push_back(r.detailClass);
    return classes;
}

// A folder of its own under the temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"kt204-logq-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++s_count) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((path + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do DeleteFileW((path + data.cFileName).c_str());
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }
    std::wstring File(const wchar_t* name) const { return path + name; }
    std::wstring path;

private:
    static inline int s_count = 0;
};

}  // namespace

TEST(LogQueueFormat, RecordsComeBackAsWrittenWithAnyBytes) {
    std::vector<logq::Record> records = {R(1), {"K", "드라이버\t이름", "줄\n바뀜\\ #7", "", 7, 0}, R(3)};
    std::vector<logq::Record> read;
    ASSERT_TRUE(logq::Read(logq::Write(records), read));
    EXPECT_TRUE(read == records);
    ASSERT_TRUE(logq::Read(logq::Write({}), read));
    EXPECT_TRUE(read.empty());
}

TEST(LogQueueFormat, AFileNotWholeInEveryPartIsRefused) {
    const std::string good = logq::Write({R(1), R(2)});
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string noEnd = good.substr(0, good.rfind("END"));
    std::string cut = good.substr(0, good.size() - 1);
    std::string wrongCount = good;
    wrongCount.replace(wrongCount.rfind("END\t2"), 5, "END\t3");
    std::string badNumber = good;
    badNumber.replace(badNumber.find("R\t1\t1"), 5, "R\tx\t1");
    std::string badEscape = good;
    badEscape.replace(badEscape.find("detail 1"), 8, "detail\\q");
    std::string header = good;
    header[0] = 'X';
    const Case cases[] = {
        {"empty", ""},
        {"header only", "KT204 LOGQUEUE 1\n"},
        {"no END line", noEnd},
        {"last line cut", cut},
        {"count differs", wrongCount},
        {"group not a number", badNumber},
        {"unknown escape", badEscape},
        {"other header", header},
        {"a field too few", "KT204 LOGQUEUE 1\nR\t1\t1\tK\tD\tT\nEND\t1\n"},
        {"a huge field", "KT204 LOGQUEUE 1\nR\t1\t1\tK\tD\t" + std::string(5000, 'x') + "\tL\nEND\t1\n"},
    };
    for (const Case& c : cases) {
        std::vector<logq::Record> read = {R(9)};
        EXPECT_FALSE(logq::Read(c.bytes, read)) << c.name;
        EXPECT_TRUE(read.empty()) << c.name;
    }
}

TEST(LogQueueFormat, AFullQueueDropsItsOldest) {
    std::vector<logq::Record> records;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(0u, logq::Add(records, R(i), 3));
    EXPECT_EQ(1u, logq::Add(records, R(4), 3));
    EXPECT_EQ((std::vector<int>{2, 3, 4}), Classes(records));
    // A text too long for any request is cut, not refused.
    logq::Record big = R(5);
    big.detail = std::string(logq::kMaxFieldBytes - 1, 'a') + "한";
    logq::Add(records, big, 3);
    EXPECT_EQ(logq::kMaxFieldBytes - 1, records.back().detail.size()) << "cut before the whole character";
}

TEST(LogQueueFile, RecordsSurviveARestartInOrderAndLeaveOnceSent) {
    TempFolder folder;
    std::wstring path = folder.File(kLogQueueFileName);
    {
        CLogQueue queue([&] { return path; });
        for (int i = 1; i <= 3; ++i) queue.Keep(R(i));
    }
    // The program starts again: a new queue on the same file.
    CLogQueue again([&] { return path; });
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Classes(again.Load()));
    logq::Record oldest;
    ASSERT_TRUE(again.Oldest(oldest));
    EXPECT_EQ(1, oldest.detailClass);
    again.Sent(oldest);
    again.Sent(oldest);  // a second report of the same record drops nothing more
    EXPECT_EQ((std::vector<int>{2, 3}), Classes(again.Load()));
    again.Sent(R(3));  // not the oldest: stays
    EXPECT_EQ((std::vector<int>{2, 3}), Classes(again.Load()));
    again.Sent(R(2));
    again.Sent(R(3));
    EXPECT_FALSE(again.Oldest(oldest));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "an empty queue leaves no file";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".new").c_str()));
}

TEST(LogQueueFile, AFullQueueDropsTheOldestAndSaysHowMany) {
    TempFolder folder;
    std::wstring path = folder.File(kLogQueueFileName);
    std::vector<size_t> told;
    CLogQueue queue([&] { return path; }, [&](size_t dropped) { told.push_back(dropped); }, 2);
    for (int i = 1; i <= 4; ++i) queue.Keep(R(i));
    EXPECT_EQ((std::vector<int>{3, 4}), Classes(queue.Load()));
    EXPECT_EQ((std::vector<size_t>{1, 1}), told);
}

TEST(LogQueueFile, ABrokenFileCountsAsEmptyAndAReplacementLeftBehindIsRead) {
    TempFolder folder;
    std::wstring path = folder.File(kLogQueueFileName);
    ASSERT_TRUE(WriteWholeFile(path, "KT204 LOGQUEUE 1\nR\t1\t1\tK"));
    CLogQueue queue([&] { return path; });
    logq::Record oldest;
    EXPECT_FALSE(queue.Oldest(oldest));
    queue.Keep(R(5));
    EXPECT_EQ((std::vector<int>{5}), Classes(queue.Load()));
    // A replacement that stopped after removing the old file (Windows 9x):
    // the new one is there under its temporary name.
    ASSERT_TRUE(MoveFileW(path.c_str(), (path + L".new").c_str()));
    EXPECT_EQ((std::vector<int>{5}), Classes(queue.Load()));
}

namespace {

// A client with a queue on a real file and a scripted transport.
struct QueuedClient {
    TempFolder folder;
    std::wstring path = folder.File(kLogQueueFileName);
    CLogQueue queue{[this] { return path; }};
    FakeTransport transport;
    FakeProbe probe;
    CWebService service{CWebService::MainProgram, L"caption", transport, probe, TestSettings()};
    QueuedClient() { service.SetLogQueue(&queue); }
    int Log(int detailClass) {
        return service.SaveLog(L"VRN24TEST000001", 1, L"LP", L"text #" + std::to_wstring(detailClass), detailClass,
                               L"KOR");
    }
    // The logdetailclass values of the SaveLog requests sent, in order.
    std::vector<int> SentClasses() const {
        std::vector<int> classes;
        for (const std::wstring& url : transport.urls) {
            if (url.find(L"SaveLog_3.1.0.asp") == std::wstring::npos) continue;
            size_t at = url.find(L"logdetailclass=");
            classes.push_back(std::stoi(url.substr(at + 15)));
        }
        return classes;
    }
};

const FakeTransport::Reply kUnreachable = {SVC_SERVER_UNREACHABLE, "", L""};
const FakeTransport::Reply kTrue = {SVC_TEXT_RECEIVED, "RESULT#=%TRUE*=$", L""};

}  // namespace

TEST(LogQueueClient, RecordsNotSentWaitAndGoInOrderEachOnceAtTheNextRequestThatGetsThrough) {
    struct Case {
        const char* name;
        int outcome;
        bool queued;
    };
    const Case cases[] = {
        {"server unreachable", SVC_SERVER_UNREACHABLE, true},
        {"offline mode", SVC_OFFLINE, true},
        {"broken transfer", SVC_PROGRAM_ERROR, true},
        {"cancelled transfer", SVC_CANCELLED, true},
        {"answered, even with a refusal", SVC_TEXT_RECEIVED, false},
    };
    for (const Case& c : cases) {
        QueuedClient client;
        client.transport.replies = {{c.outcome, c.outcome == SVC_TEXT_RECEIVED ? "RESULT#=%BROKEN*=$" : "", L""}};
        client.Log(1);
        EXPECT_EQ(c.queued ? 1u : 0u, client.queue.Load().size()) << c.name;
    }

    QueuedClient client;
    client.probe.answer = SVC_NETWORK_NOT_READY;
    client.transport.replies = {kUnreachable, kUnreachable};
    client.Log(11);
    // A record made while others wait is queued behind them; its one try
    // is for the oldest.
    client.Log(12);
    EXPECT_EQ((std::vector<int>{11, 12}), Classes(client.queue.Load()));
    EXPECT_EQ((std::vector<int>{11, 11}), client.SentClasses());

    // The next request that reaches the service sends them, oldest first.
    client.transport.urls.clear();
    client.transport.replies = {kTrue, kTrue, kTrue};
    std::wstring name;
    EXPECT_EQ(SVC_OK, client.service.GetDriverName(L"KEY", L"LP-1200", 6, L"3.2.0", name));
    EXPECT_EQ((std::vector<int>{11, 12}), client.SentClasses());
    EXPECT_NE(std::wstring::npos, client.transport.urls[1].find(L"logdetail=text+%2311&"))
        << "the record carries the job counter of its time";
    EXPECT_TRUE(client.queue.Load().empty());
    // Each once: further requests send nothing more.
    client.transport.urls.clear();
    client.service.GetDriverName(L"KEY", L"LP-1200", 6, L"3.2.0", name);
    EXPECT_EQ(std::vector<int>{}, client.SentClasses());
}

TEST(LogQueueClient, ASendingThatFailsHalfwayKeepsTheRestInOrder) {
    QueuedClient client;
    client.transport.replies = {kUnreachable, kUnreachable, kUnreachable};
    for (int i = 1; i <= 3; ++i) client.Log(i);
    client.transport.urls.clear();
    // The request itself, the first record, then the network goes again.
    client.transport.replies = {kTrue, kTrue, kUnreachable};
    std::wstring name;
    client.service.GetDriverName(L"KEY", L"LP-1200", 6, L"3.2.0", name);
    EXPECT_EQ((std::vector<int>{1, 2}), client.SentClasses());
    EXPECT_EQ((std::vector<int>{2, 3}), Classes(client.queue.Load()));
    // A new record waits behind them and all three go at the next success.
    client.transport.urls.clear();
    client.transport.replies = {kTrue, kTrue, kTrue};
    client.Log(4);
    EXPECT_EQ((std::vector<int>{2, 3, 4}), client.SentClasses());
    EXPECT_TRUE(client.queue.Load().empty());
}
