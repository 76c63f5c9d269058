/*
 * Drives CServiceErrorHandler with a scripted prompt and a scripted host, and checks whether each
 * service code ends in a retry or in giving up. One table serves both forms: Report shows the text
 * in a box, while ReportText hands most texts back to the caller. A wrong user key has its own
 * tests, because the handler then asks the host for a new key and treats the code of that reply as
 * a further error, possibly several times over.
 */
#include <gtest/gtest.h>

#include <deque>

#include "FakePrompt.h"
#include "base/Resources.h"
#include "lang/resource.h"
#include "service/ServiceCodes.h"
#include "shell/ServiceErrors.h"

namespace {

// Key replies are used up from the front, and the counters and the stored list record what the
// handler asked of the host.
class FakeHost : public IServiceErrorHost {
public:
    void RunProgramUpdateJob() override { ++updateJobs; }
    bool RequestUserKey(int& code, std::wstring& key) override {
        // False means there is no service to ask; the code and key stay as they were and the
        // request is not counted.
        if (!hasService) return false;
        ++keyRequests;
        // An exhausted script answers with an error, since front() on an empty deque is undefined.
        // It also ends a handler that asks more often than the test planned.
        if (replies.empty()) {
            code = SVC_SERVER_ERROR;
            return true;
        }
        // The key is handed out with whatever code the script holds, so the handler has to look at
        // the code before storing it.
        code = replies.front().first;
        key = replies.front().second;
        replies.pop_front();
        return true;
    }
    void StoreUserKey(const std::wstring& key) override { stored.push_back(key); }

    bool hasService = true;
    int updateJobs = 0;
    int keyRequests = 0;
    std::deque<std::pair<int, std::wstring>> replies;
    std::vector<std::wstring> stored;
};

// One code with one answer, and what both forms must do with it. The text form needs two ids
// because it can ask one text and return another: SVC_OFFLINE answered No shows IDS_OFFLINE_ASK
// and hands back IDS_OFFLINE_FAILED.
struct Row {
    int code;
    int answer;     // prompt answer, 0 when none is asked
    int boxResult;  // message box form
    UINT boxText;   // 0: nothing shown
    UINT boxIcon;
    int textResult;  // text form
    UINT textShown;  // shown in a box by the text form (0 none)
    UINT textOut;    // text handed back (0 none)
    bool updateJob;
};

// Codes that ask a question have two rows, one for Yes and one for No. SVC_WRONG_USER_KEY is
// absent because its result depends on the host's replies. An icon of 0 means that the box carries
// no icon flag.
const Row kRows[] = {
    {SVC_NETWORK_NOT_READY, IDYES, kServiceRetry, IDS_NETWORK_NOT_READY_ASK, MB_ICONQUESTION, kServiceRetry,
     IDS_NETWORK_NOT_READY_ASK, 0, false},
    {SVC_NETWORK_NOT_READY, IDNO, kServiceGiveUp, IDS_NETWORK_NOT_READY_ASK, MB_ICONQUESTION, kServiceGiveUp,
     IDS_NETWORK_NOT_READY_ASK, IDS_NETWORK_NOT_READY_FAILED, false},
    {SVC_SERVER_UNREACHABLE, 0, kServiceGiveUp, IDS_SERVER_UNREACHABLE, MB_ICONERROR, kServiceGiveUp, 0,
     IDS_SERVER_UNREACHABLE, false},
    {SVC_CANCELLED, 0, kServiceGiveUp, IDS_CANCELLED, 0, kServiceGiveUp, 0, IDS_CANCELLED, false},
    {SVC_BAD_URL, 0, kServiceGiveUp, IDS_BAD_URL, 0, kServiceGiveUp, 0, IDS_BAD_URL, false},
    {SVC_THREAD_FAILED, 0, kServiceGiveUp, IDS_THREAD_FAILED, 0, kServiceGiveUp, 0, IDS_THREAD_FAILED, false},
    {SVC_NETWORK_ERROR, 0, kServiceGiveUp, IDS_NETWORK_ERROR, 0, kServiceGiveUp, 0, IDS_NETWORK_ERROR, false},
    {SVC_WRONG_VERSION, 0, kServiceGiveUp, IDS_MUST_UPDATE, 0, kServiceGiveUp, 0, IDS_MUST_UPDATE, true},
    {SVC_MUST_UPDATE, 0, kServiceGiveUp, IDS_MUST_UPDATE, 0, kServiceGiveUp, 0, IDS_MUST_UPDATE, true},
    {SVC_SERVER_ERROR, 0, kServiceGiveUp, IDS_SERVER_ERROR, 0, kServiceGiveUp, 0, IDS_SERVER_ERROR, false},
    {SVC_NO_FILE, 0, kServiceGiveUp, IDS_NO_FILE, 0, kServiceGiveUp, 0, IDS_NO_FILE, false},
    {SVC_NO_DRIVER_INFO, 0, kServiceGiveUp, IDS_NO_DRIVER_INFO, 0, kServiceGiveUp, 0, IDS_NO_DRIVER_INFO, false},
    {SVC_OFFLINE, IDYES, kServiceRetry, IDS_OFFLINE_ASK, MB_ICONQUESTION, kServiceRetry, IDS_OFFLINE_ASK, 0, false},
    {SVC_OFFLINE, IDNO, kServiceGiveUp, IDS_OFFLINE_ASK, MB_ICONQUESTION, kServiceGiveUp, IDS_OFFLINE_ASK,
     IDS_OFFLINE_FAILED, false},
    {SVC_PROGRAM_ERROR, 0, kServiceGiveUp, IDS_PROGRAM_ERROR, 0, kServiceGiveUp, IDS_PROGRAM_ERROR,
     IDS_PROGRAM_ERROR_FAILED, false},
    // Codes outside the table retry with nothing shown.
    {SVC_OK, 0, kServiceRetry, 0, 0, kServiceRetry, 0, 0, false},
    {SVC_TEXT_RECEIVED, 0, kServiceRetry, 0, 0, kServiceRetry, 0, 0, false},
    {SVC_NOT_NEW_VERSION, 0, kServiceRetry, 0, 0, kServiceRetry, 0, 0, false},
    {SVC_NEED_NOT_UPDATE, 0, kServiceRetry, 0, 0, kServiceRetry, 0, 0, false},
    {12345, 0, kServiceRetry, 0, 0, kServiceRetry, 0, 0, false},
};

// Id 0 stands for no text in the table, so it must not reach the resource loader.
std::wstring Text(UINT id) { return id ? base::LoadText(id) : std::wstring(); }

}  // namespace

TEST(ServiceErrors, MessageBoxFormRowByRow) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " answer " << row.answer);
        FakePrompt prompt;
        FakeHost host;
        if (row.answer) prompt.answers.push_back(row.answer);
        CServiceErrorHandler handler(prompt, host);
        EXPECT_EQ(row.boxResult, handler.Report(nullptr, row.code));
        if (row.boxText) {
            // This has to be an ASSERT, because shown[0] is read right after it.
            ASSERT_EQ(1u, prompt.shown.size());
            // If the resource were empty, both sides of the next comparison would be empty and it
            // would pass without proving anything.
            EXPECT_FALSE(Text(row.boxText).empty());
            EXPECT_EQ(Text(row.boxText), prompt.shown[0].text);
            EXPECT_EQ(Text(IDS_PRODUCT_NAME), prompt.shown[0].title);
            // The box type packs icon and buttons into one number, so each part is masked out
            // before it is compared.
            EXPECT_EQ(row.boxIcon, prompt.shown[0].type & MB_ICONMASK);
            EXPECT_EQ(row.answer ? UINT(MB_YESNO) : UINT(MB_OK), prompt.shown[0].type & MB_TYPEMASK);
        } else {
            EXPECT_TRUE(prompt.shown.empty());
        }
        // Checked on every row, so a job started for the wrong code is noticed as well as a
        // missing one.
        EXPECT_EQ(row.updateJob ? 1 : 0, host.updateJobs);
    }
}

TEST(ServiceErrors, TextFormRowByRow) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " answer " << row.answer);
        FakePrompt prompt;
        FakeHost host;
        if (row.answer) prompt.answers.push_back(row.answer);
        CServiceErrorHandler handler(prompt, host);
        // The marker tells a text that was never written from one that was set to empty. Rows that
        // retry must leave it in place.
        std::wstring text = L"(unset)";
        EXPECT_EQ(row.textResult, handler.ReportText(nullptr, row.code, text));
        EXPECT_EQ(row.textOut ? Text(row.textOut) : std::wstring(L"(unset)"), text);
        // In this form a box appears just for the questions and for SVC_PROGRAM_ERROR, which both
        // shows a text and returns a different one.
        if (row.textShown) {
            ASSERT_EQ(1u, prompt.shown.size());
            EXPECT_EQ(Text(row.textShown), prompt.shown[0].text);
            EXPECT_EQ(Text(IDS_PRODUCT_NAME), prompt.shown[0].title);
        } else {
            EXPECT_TRUE(prompt.shown.empty());
        }
        EXPECT_EQ(row.updateJob ? 1 : 0, host.updateJobs);
    }
}

TEST(ServiceErrors, WrongUserKeyFetchesAndStoresANewKey) {
    FakePrompt prompt;
    FakeHost host;
    host.replies = {{SVC_OK, L"ABCDEFGHIJKLMNO"}};
    CServiceErrorHandler handler(prompt, host);
    // The new key is already stored when the retry is returned, so the caller can repeat its
    // request at once.
    EXPECT_EQ(kServiceRetry, handler.Report(nullptr, SVC_WRONG_USER_KEY));
    ASSERT_EQ(1u, host.stored.size());
    EXPECT_EQ(L"ABCDEFGHIJKLMNO", host.stored[0]);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(ServiceErrors, UserKeyRequestRetriesWhenTheUserSaysYes) {
    FakePrompt prompt;
    FakeHost host;
    // The first two replies each raise a question, and Yes leads to another request. That makes
    // three requests, two boxes and one stored key.
    host.replies = {{SVC_NETWORK_NOT_READY, L""}, {SVC_OFFLINE, L""}, {SVC_OK, L"KEY456789012345"}};
    prompt.answers = {IDYES, IDYES};
    CServiceErrorHandler handler(prompt, host);
    EXPECT_EQ(kServiceRetry, handler.Report(nullptr, SVC_WRONG_USER_KEY));
    EXPECT_EQ(3, host.keyRequests);
    EXPECT_EQ(2u, prompt.shown.size());
    ASSERT_EQ(1u, host.stored.size());
}

TEST(ServiceErrors, UserKeyRequestGivesUpOnAnErrorInBothForms) {
    {
        FakePrompt prompt;
        FakeHost host;
        // A server error asks nothing, so the first reply already ends the request.
        host.replies = {{SVC_SERVER_ERROR, L""}};
        CServiceErrorHandler handler(prompt, host);
        EXPECT_EQ(kServiceGiveUp, handler.Report(nullptr, SVC_WRONG_USER_KEY));
        ASSERT_EQ(1u, prompt.shown.size());
        EXPECT_EQ(Text(IDS_SERVER_ERROR), prompt.shown[0].text);
        EXPECT_TRUE(host.stored.empty());
    }
    {
        FakePrompt prompt;
        FakeHost host;
        host.replies = {{SVC_NETWORK_NOT_READY, L""}};
        prompt.answers = {IDNO};
        CServiceErrorHandler handler(prompt, host);
        std::wstring text;
        // The text handed back belongs to the failed key request, not to the wrong key that
        // started it.
        EXPECT_EQ(kServiceGiveUp, handler.ReportText(nullptr, SVC_WRONG_USER_KEY, text));
        EXPECT_EQ(Text(IDS_NETWORK_NOT_READY_FAILED), text);
    }
}

TEST(ServiceErrors, BrokenKeyAnswersDoNotLoopForever) {
    // An answer the table does not know would retry silently; the request
    // gives up after a few of them.
    FakePrompt prompt;
    FakeHost host;
    // The queue must outlast kMaxSilentKeyRetries. Once it is empty the host answers
    // SVC_SERVER_ERROR, which would end the requests without the limit.
    for (int i = 0; i < 10; ++i) host.replies.push_back({SVC_NOT_NEW_VERSION, L""});
    CServiceErrorHandler handler(prompt, host);
    EXPECT_EQ(kServiceGiveUp, handler.Report(nullptr, SVC_WRONG_USER_KEY));
    EXPECT_EQ(CServiceErrorHandler::kMaxSilentKeyRetries, host.keyRequests);

    // The key request answering "wrong user key" itself does not recurse.
    FakeHost again;
    again.replies = {{SVC_WRONG_USER_KEY, L""}};
    CServiceErrorHandler second(prompt, again);
    EXPECT_EQ(kServiceGiveUp, second.Report(nullptr, SVC_WRONG_USER_KEY));
    // A nested key request would show up here as a second one.
    EXPECT_EQ(1, again.keyRequests);
}

TEST(ServiceErrors, NoServiceMeansGiveUp) {
    FakePrompt prompt;
    FakeHost host;
    host.hasService = false;
    CServiceErrorHandler handler(prompt, host);
    // Without a service the handler gives up silently, as there is no reply code to report.
    EXPECT_EQ(kServiceGiveUp, handler.Report(nullptr, SVC_WRONG_USER_KEY));
    EXPECT_TRUE(prompt.shown.empty());
}
