// The frame and the service error handler with the real transfer window,
// against the reference web service on this machine.
#include <gtest/gtest.h>

#include <thread>

#include "FakePrompt.h"
#include "base/Resources.h"
#include "service/ServiceCodes.h"
#include "service/WebService.h"
#include "shell/KT204Frame.h"
#include "shell/ServiceErrors.h"
#include "lang/resource.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"

namespace {

const wchar_t kKey[] = L"VRN24DEMO000001";
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";

// Points the three service settings of the product key at the reference web
// service.
void PointSettingsAtService() {
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ServiceBaseUrl", refsvc::MainUrl());
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"UpdateServiceBaseUrl", refsvc::UpdateUrl());
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProbeHost", refsvc::ProbeHost());
}

class WithService : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service must run on this machine";
        refsvc::Reset();
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        PointSettingsAtService();
    }
    void TearDown() override {
        refsvc::Admin(L"POST", L"/admin/failure/clear");
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
    }
};

class FrameWithService : public WithService {
protected:
    void SetUp() override {
        WithService::SetUp();
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramAutoExecPre", 1);
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramLng", L"KOR");
    }
    FakePrompt prompt;
};

class NoServiceHost : public IServiceErrorHost {
public:
    void RunProgramUpdateJob() override {}
    bool RequestUserKey(int&, std::wstring&) override { return false; }
    void StoreUserKey(const std::wstring&) override {}
};

// Takes the quit message a modal loop handed on to the loop outside it.
bool TakeQuitMessage() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

}  // namespace

TEST_F(FrameWithService, CreationFetchesAndStoresAUserKey) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    EXPECT_EQ(L"VRN24NEWKEY0001", frame.Settings().m_strUserKey);
    EXPECT_EQ(L"VRN24NEWKEY0001", regtools::GetString(HKEY_LOCAL_MACHINE, kProductKey, L"UserKey"));
    EXPECT_TRUE(prompt.shown.empty());
    std::string log = refsvc::Log(L"GetUserKey_3.1.0.asp");
    EXPECT_NE(std::string::npos, log.find("c%5Fversion=3%2E2%2E0&os=")) << log;
}

TEST_F(FrameWithService, LogRecordsCarryTheJobCounter) {
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"UserKey", kKey);
    regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount", 1000);
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    frame.SendLogRecord(6, L"", L"사용자 Admin계정 실패", 18);
    regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount", 1001);
    frame.SendLogRecord(1, L"Varnelo LP-1200 Series", L"클리너 유틸리티 실행", 8);
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount"));

    std::string log = refsvc::Log(L"SaveLog_3.1.0.asp");
    // Decoded values as the service read them (code page 949 on the wire).
    EXPECT_NE(std::string::npos, log.find("\"사용자 Admin계정 실패 #1000\"")) << log;
    EXPECT_NE(std::string::npos, log.find("\"클리너 유틸리티 실행 #1001\"")) << log;
    EXPECT_NE(std::string::npos,
              log.find("SaveLog_3.1.0.asp?userkey=VRN24DEMO000001&loggroup=6&drivername=&logdetail="))
        << log;
    EXPECT_NE(std::string::npos, log.find("&logdetailclass=18&country=KOR")) << log;
}

// The wizard asks the frame with its own contract: 1 repeats the call, 0 gives up.
TEST_F(FrameWithService, WizardServiceErrorsAnswerRepeatOrGiveUp) {
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"UserKey", kKey);
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    IWizardHost& host = frame;
    prompt.answers = {IDYES, IDNO};
    EXPECT_EQ(1, host.ServiceError(SVC_NETWORK_NOT_READY)) << "Yes to the question repeats";
    EXPECT_EQ(0, host.ServiceError(SVC_NETWORK_NOT_READY)) << "No gives up";
    EXPECT_EQ(0, host.ServiceError(SVC_SERVER_ERROR)) << "a message, then giving up";
    std::wstring text;
    EXPECT_EQ(0, host.ServiceErrorText(SVC_NO_DRIVER_INFO, text));
    EXPECT_EQ(base::LoadText(IDS_NO_DRIVER_INFO), text);
    EXPECT_EQ(3u, prompt.shown.size());
}

TEST_F(WithService, ALoopEndedWithoutAnOutcomeIsAFailureThatIsNotRetried) {
    // No window (its dialog is missing from the resources) or a quit message in
    // the window's loop: the caller gets a failure of the table, never a code
    // that the reporting routines answer with a silent retry. A thread keeps
    // the window of its last invisible request for the next one: a quit
    // posted before the next request still ends it and goes on outside.
    refsvc::SetFailure(R"({"page":"GetDriverName_3.0.0.asp","mode":"hang","seconds":60})");
    enum Way { NoWindow, QuitMessage };
    struct {
        Way way;
        bool keptWindow;
        int result;
    } cases[] = {
        {NoWindow, false, SVC_PROGRAM_ERROR}, {QuitMessage, false, SVC_CANCELLED}, {QuitMessage, true, SVC_CANCELLED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "way " << c.way << ", kept window " << c.keptWindow);
        // Each case on a thread of its own, which has kept no window yet.
        std::thread run([&] {
            CWebService service(CWebService::MainProgram, L"no-outcome");
            if (c.keptWindow) {
                std::wstring list;
                ASSERT_EQ(SVC_OK, service.GetDriverNameList(kKey, L"LP-1200", L"3.2.0", 6, list))
                    << "a request before, whose window the thread keeps";
            }
            HINSTANCE language = base::ResourceModule();
            if (c.way == NoWindow) base::SetResourceModule(GetModuleHandleW(nullptr));
            if (c.way == QuitMessage) PostQuitMessage(0);
            std::wstring name;
            int result = service.GetDriverName(kKey, L"LP-1200", 6, L"3.2.0", name);
            base::SetResourceModule(language);
            if (c.way == QuitMessage) {
                EXPECT_TRUE(TakeQuitMessage()) << "the quit goes on to the loop outside";
            }
            EXPECT_EQ(c.result, result);

            FakePrompt prompt;
            NoServiceHost host;
            CServiceErrorHandler handler(prompt, host);
            EXPECT_EQ(kServiceGiveUp, handler.Report(nullptr, result));
            EXPECT_EQ(1u, prompt.shown.size()) << "the failure is reported";
        });
        run.join();
    }
}
