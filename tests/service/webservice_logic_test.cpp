// Every page's URL as built, and how answers become outputs and result codes,
// against a scripted transport.
#include <gtest/gtest.h>

#include <functional>

#include "FakeTransport.h"

namespace {

// A service wired to its own fakes. Members are built in the order declared, so transport and
// probe must stay above service, whose initializer uses them.
struct Client {
    FakeTransport transport;
    FakeProbe probe;
    CWebService service{CWebService::MainProgram, L"caption", transport, probe, TestSettings()};
};

}  // namespace

TEST(WebServiceUrls, EveryMainPageWithItsKeysInOrder) {
    const std::wstring B = L"http://svc.test/Server/";
    // One call, the exact address it must request, and whether the transfer must be asked for as
    // visible.
    struct Case {
        std::function<int(CWebService&)> call;
        std::wstring url;
        bool visible;
    };
    // Shared by the lambdas as output arguments; this test looks only at the request, never at
    // what is left in them.
    std::wstring s1, s2, s3, s4, s5;
    int n1 = 0, n2 = 0;
    // Keys and values are both escaped: '_' becomes %5F, '.' becomes %2E, '-' becomes %2D and a
    // space becomes '+'. An empty value keeps its key, as in "osPatch=&plc=1". Korean text is sent
    // as code page 949 bytes, two to a syllable, so the three syllables in the SaveLog text become
    // %BB%E7%BF%EB%C0%DA. The address given to DownloadFile goes out as it is, its space included.
    std::vector<Case> cases = {
        {[&](CWebService& w) { return w.IsNewProgram(L"3.2.0", L"KEY", L"Service Pack 3", L"1", true, n1, s1); },
         B + L"IsNewProgram_3.1.0.asp?c%5Fversion=3%2E2%2E0&userkey=KEY&osPatch=Service+Pack+3&plc=1", true},
        {[&](CWebService& w) { return w.SaveLog(L"KEY", 6, L"", L"사용자 #3", 18, L"KOR"); },
         B + L"SaveLog_3.1.0.asp?userkey=KEY&loggroup=6&drivername=&logdetail=%BB%E7%BF%EB%C0%DA+%233"
             L"&logdetailclass=18&country=KOR",
         false},
        {[&](CWebService& w) { return w.GetUserKey(L"3.2.0", 6, L"Korea", L"", L"1", s1, s2); },
         B + L"GetUserKey_3.1.0.asp?c%5Fversion=3%2E2%2E0&os=6&country=Korea&osPatch=&plc=1", false},
        {[&](CWebService& w) {
             // Three arguments hold a language or country: the third goes out as language, the
             // seventh as osl and the last as pl. Giving osl another value than the other two
             // shows if it is swapped with one of them.
             return w.IsSupportedPrinter(L"KEY", 1, L"KOR", 6, L"3.2.0", L"LP-1200", L"Korea", L"KOR", n1, s1, s2);
         },
         B + L"IsSupportedPrinter_3.0.0_.asp?userkey=KEY&isdriver=1&language=KOR&os=6&c%5Fversion=3%2E2%2E0"
             L"&printerinfo=LP%2D1200&osl=Korea&pl=KOR",
         false},
        {[&](CWebService& w) { return w.GetDriverName(L"KEY", L"LP", 5, L"3.2.0", s1); },
         B + L"GetDriverName_3.0.0.asp?userkey=KEY&printerinfo=LP&os=5&c%5Fversion=3%2E2%2E0", false},
        {[&](CWebService& w) { return w.GetDriverNameList(L"KEY", L"LP", L"3.2.0", 5, s1); },
         B + L"GetDriverNameList_3.0.0.asp?userkey=KEY&printerinfo=LP&c%5Fversion=3%2E2%2E0&os=5", false},
        {[&](CWebService& w) {
             // The KOR after the version is sent as ProgramLng, apart from the language key
             // earlier in the query.
             return w.IsNewDriver(L"KEY", L"LP", 1, L"KOR", L"1.00", 6, L"3.2.0", L"KOR", s1, s2, s3, s4, s5);
         },
         B + L"IsNewDriver_3.0.0_.asp?userkey=KEY&printerinfo=LP&isdriver=1&language=KOR&driverversion=1%2E00"
             L"&os=6&c%5Fversion=3%2E2%2E0&ProgramLng=KOR",
         false},
        {[&](CWebService& w) { return w.IsSupportedScan(L"KEY", L"LP", L"12", L"3.2.0", s1, s2, s3); },
         B + L"IsSupportedScan_3.0.0.asp?userkey=KEY&printerinfo=LP&driverno=12&c%5Fversion=3%2E2%2E0", false},
        {[&](CWebService& w) { return w.GetNewDriverURL(L"KEY", L"LP", L"KOR", L"1.00", 6, L"3.2.0", s1, s2); },
         B + L"GetNewDriverURL_3.0.0.asp?userkey=KEY&printerinfo=LP&language=KOR&driverversion=1%2E00&os=6"
             L"&c%5Fversion=3%2E2%2E0",
         false},
        {[&](CWebService& w) {
             // This argument goes in as the target folder and comes back as the file's path, so it
             // is set inside the lambda, after the earlier cases have used s1. The folder is no
             // part of the address.
             s1 = L"C:\\tmp\\";
             return w.GetNewCleanerIni(L"KEY", L"3.2.0", s1);
         },
         B + L"GetNewCleanerIniURL_3.0.0.asp?userkey=KEY&c%5Fversion=3%2E2%2E0", true},
        {[&](CWebService& w) {
             s1 = L"C:\\tmp\\";
             return w.GetNewQDUSB(L"KEY", L"3.2.0", L"2.1", s1);
         },
         B + L"GetNewQDUSB_3.0.0.asp?userkey=KEY&c%5Fversion=3%2E2%2E0&qdusb=2%2E1", true},
        {[&](CWebService& w) { return w.GetUSBPortName(L"KEY", L"LP", 6, L"3.2.0", n1, s1, s2); },
         B + L"GetUSBPortName_3.0.0.asp?userkey=KEY&printerinfo=LP&os=6&c%5Fversion=3%2E2%2E0", false},
        {[&](CWebService& w) { return w.GetUninstallKey(L"KEY", L"LP", L"KOR", L"1.00", 6, L"3.2.0", s1, s2); },
         B + L"GetUninstallKey_3.0.0.asp?userkey=KEY&printerinfo=LP&language=KOR&driverversion=1%2E00&os=6"
             L"&c%5Fversion=3%2E2%2E0",
         false},
        {[&](CWebService& w) {
             // The value itself holds an '&', which must go out as %26; left bare it would end
             // vid_pid and start another parameter.
             return w.GetUSBPrinterInfo(L"KEY", L"Korea", 2, L"3.2.0", L"VID_0419&PID_3600", s1, s2, n2);
         },
         B + L"GetUSBPrinterInfo_3.0.0.asp?userkey=KEY&language=Korea&os=2&c%5Fversion=3%2E2%2E0"
             L"&vid%5Fpid=VID%5F0419%26PID%5F3600",
         false},
        {[&](CWebService& w) { return w.DownloadFile(L"http://svc.test/files/a b.zip", L"C:\\tmp\\a.zip"); },
         L"http://svc.test/files/a b.zip", true},
    };
    for (auto& c : cases) {
        // A new client for each case, so index 0 is that case's own request and the count of 1
        // shows that the call made no second one.
        Client client;
        client.service.Settings();
        // The result code is ignored because no reply has been scripted; only what reached the
        // transport matters here.
        c.call(client.service);
        ASSERT_EQ(1u, client.transport.urls.size());
        EXPECT_EQ(c.url, client.transport.urls[0]);
        EXPECT_EQ(c.visible, client.transport.visibles[0]) << testing::PrintToString(c.url);
        EXPECT_EQ(L"caption", client.transport.captions[0]);
    }
}

TEST(WebServiceUrls, UpdateManagerFetchesBothArchivesInOneVisibleBatch) {
    FakeTransport transport;
    FakeProbe probe;
    CWebService service(CWebService::UpdateManager, L"Update204", transport, probe, TestSettings());
    // One reply answers the whole batch, although the batch holds two addresses.
    transport.replies = {{SVC_FILE_RECEIVED, "", L""}};
    // Each element goes in as a folder and comes back as the full path of the file received for
    // the address at the same index.
    std::wstring destinations[2] = {L"C:\\a\\", L"C:\\b\\"};
    EXPECT_EQ(SVC_OK, service.GetNewProgram(L"3.3.0", L"1", destinations));
    ASSERT_EQ(1u, transport.batches.size());
    // The order of the addresses fixes which destination each archive goes to. The first carries
    // only the version; the second puts the language code, here 1, before it.
    EXPECT_EQ((std::vector<std::wstring>{L"http://upd.test/Server/GetNewProgram_3.0.0.asp?c%5Fversion=3%2E3%2E0",
                                         L"http://upd.test/Server/GetNewProgramDLL_3.0.0.asp?c%5Flanguagecode=1"
                                         L"&c%5Fversion=3%2E3%2E0"}),
              transport.batches[0]);
    EXPECT_TRUE(transport.visibles[0]);
    EXPECT_EQ(L"C:\\a\\file0", destinations[0]);
    EXPECT_EQ(L"C:\\b\\file1", destinations[1]);
}

TEST(WebServiceCheck, OutcomesBecomeResultCodes) {
    Client c;
    EXPECT_EQ(SVC_OK, c.service.CheckResult("", SVC_FILE_RECEIVED));
    // An answer is a run of fields written NAME#=%VALUE*=$. The keyword in RESULT is matched with
    // its case, so the lower-case form on the next line counts as a server error.
    EXPECT_EQ(SVC_OK, c.service.CheckResult("RESULT#=%TRUE*=$", SVC_TEXT_RECEIVED));
    EXPECT_EQ(SVC_SERVER_ERROR, c.service.CheckResult("RESULT#=%true*=$", SVC_TEXT_RECEIVED));
    EXPECT_EQ(SVC_CANCELLED, c.service.CheckResult("", SVC_CANCELLED));
    EXPECT_EQ(SVC_OFFLINE, c.service.CheckResult("", SVC_OFFLINE));
    // None of the outcomes so far asks the probe; it is consulted only when the server could not
    // be reached.
    EXPECT_EQ(0, c.probe.calls);
    // When the probe reports the network as working, the fault stays with the server and the code
    // is kept. When it reports the network as not ready, that code replaces the first one.
    c.probe.answer = SVC_OK;
    EXPECT_EQ(SVC_SERVER_UNREACHABLE, c.service.CheckResult("", SVC_SERVER_UNREACHABLE));
    c.probe.answer = SVC_NETWORK_NOT_READY;
    EXPECT_EQ(SVC_NETWORK_NOT_READY, c.service.CheckResult("", SVC_SERVER_UNREACHABLE));
    EXPECT_EQ(2, c.probe.calls);
}

TEST(WebServiceFields, ResultAndFieldInAnyOrder) {
    // The same two fields in both orders: a field is found by its name, not by its position.
    for (const char* answer : {"RESULT#=%TRUE*=$DRIVERNAME#=%LP-1200*=$", "DRIVERNAME#=%LP-1200*=$RESULT#=%TRUE*=$"}) {
        Client c;
        c.transport.replies = {{SVC_TEXT_RECEIVED, answer, L""}};
        std::wstring name;
        EXPECT_EQ(SVC_OK, c.service.GetDriverName(L"K", L"P", 6, L"3.2.0", name));
        EXPECT_EQ(L"LP-1200", name);
    }
}

TEST(WebServiceFields, UnconditionalOutputsAreEmptiedByAFailure) {
    Client c;
    // A page with no RESULT field at all, such as a web server's own error page, is reported as a
    // server error.
    c.transport.replies = {{SVC_TEXT_RECEIVED, "<html>500</html>", L""}};
    // Filled beforehand, so that the empty strings below can only come from the call clearing
    // them.
    std::wstring version = L"old", key = L"old";
    EXPECT_EQ(SVC_SERVER_ERROR, c.service.GetUserKey(L"3.2.0", 6, L"Korea", L"", L"1", version, key));
    EXPECT_EQ(L"", version);
    EXPECT_EQ(L"", key);
}

TEST(WebServiceFields, KoreanValuesComeBackFromTheCodePage) {
    Client c;
    // Six bytes in code page 949, two for each syllable: C7 C1, B8 B0 and C5 CD become the three
    // characters expected below.
    c.transport.replies = {{SVC_TEXT_RECEIVED, "RESULT#=%TRUE*=$DRIVERNAME#=%\xC7\xC1\xB8\xB0\xC5\xCD*=$", L""}};
    std::wstring name;
    EXPECT_EQ(SVC_OK, c.service.GetDriverName(L"K", L"P", 6, L"3.2.0", name));
    EXPECT_EQ(L"프린터", name);
}

TEST(WebServiceFields, SupportStateAndItsConditionalOutputs) {
    // The state 9 and the text "keep" are the values set before the call, so a row that expects
    // them says the output was not written. Class and driver number are filled only when
    // ISSUPPORTED is TRUE, and the class comes back in upper case: laser becomes LASER. The second
    // row sends a class with FALSE and it is still left alone.
    struct {
        const char* answer;
        int state;
        const wchar_t* printerClass;
        const wchar_t* driverNo;
    } cases[] = {
        {"RESULT#=%TRUE*=$ISSUPPORTED#=%TRUE*=$PRINTERCLASS#=%laser*=$DRIVERNO#=%12*=$", 1, L"LASER", L"12"},
        {"RESULT#=%TRUE*=$ISSUPPORTED#=%FALSE*=$PRINTERCLASS#=%laser*=$", 0, L"keep", L"keep"},
        {"RESULT#=%TRUE*=$ISSUPPORTED#=%NOTINFO*=$", 2, L"keep", L"keep"},
        {"RESULT#=%TRUE*=$", 9, L"keep", L"keep"},  // no ISSUPPORTED: all untouched
        {"RESULT#=%TRUE*=$ISSUPPORTED#=%true*=$", 9, L"keep", L"keep"},
    };
    for (const auto& t : cases) {
        Client c;
        c.transport.replies = {{SVC_TEXT_RECEIVED, t.answer, L""}};
        int state = 9;
        std::wstring printerClass = L"keep", driverNo = L"keep";
        // The return code follows RESULT alone, so it is SVC_OK in every row, even where
        // ISSUPPORTED is absent or unknown.
        EXPECT_EQ(SVC_OK, c.service.IsSupportedPrinter(L"K", 0, L"", 6, L"3.2.0", L"P", L"Korea", L"KOR", state,
                                                       printerClass, driverNo));
        EXPECT_EQ(t.state, state) << t.answer;
        EXPECT_EQ(t.printerClass, printerClass) << t.answer;
        EXPECT_EQ(t.driverNo, driverNo) << t.answer;
    }
}

TEST(WebServiceFields, VersionStateIsSetOnlyByItsKeywords) {
    // 4242 is the value set before the call, so the last two rows show that an unknown or empty
    // keyword leaves the state alone. MUSTUPDATE is also the tail of NOTMUSTUPDATE: a search for
    // the shorter word inside the value could take one for the other, and these rows keep them
    // apart.
    struct {
        const char* isVersion;
        int state;
    } cases[] = {{"NOTNEWVERSION", SVC_NOT_NEW_VERSION},
                 {"MUSTUPDATE", SVC_MUST_UPDATE},
                 {"NOTMUSTUPDATE", SVC_NEED_NOT_UPDATE},
                 {"SOMETHING", 4242},
                 {"", 4242}};
    for (const auto& t : cases) {
        Client c;
        c.transport.replies = {{SVC_TEXT_RECEIVED,
                                std::string("RESULT#=%TRUE*=$ISVERSION#=%") + t.isVersion + "*=$NEWVERSION#=%3.3.0*=$",
                                L""}};
        int state = 4242;
        std::wstring newest;
        EXPECT_EQ(SVC_OK, c.service.IsNewProgram(L"3.2.0", L"K", L"", L"1", false, state, newest));
        EXPECT_EQ(t.state, state) << t.isVersion;
        // The new version is read whatever ISVERSION says, even when the state was left untouched.
        EXPECT_EQ(L"3.3.0", newest);
    }
}

TEST(WebServiceFields, UsbPortNameFlag) {
    // std::pair deduces const char* for each literal, so strings of different lengths can share
    // one list. An empty value counts as 0 here, whereas an empty ISVERSION leaves its output
    // alone.
    for (auto [value, flag] : {std::pair{"TRUE", 1}, std::pair{"FALSE", 0}, std::pair{"", 0}}) {
        Client c;
        c.transport.replies = {{SVC_TEXT_RECEIVED,
                                std::string("RESULT#=%TRUE*=$ISMICROSOFT#=%") + value +
                                    "*=$VID_PID#=%VID_04E8&PID_3242*=$PORTNAME#=%USB001*=$",
                                L""}};
        // Neither 0 nor 1, so a flag of 0 below must have been written by the call.
        int isMicrosoft = 7;
        std::wstring vidPid, port;
        EXPECT_EQ(SVC_OK, c.service.GetUSBPortName(L"K", L"P", 6, L"3.2.0", isMicrosoft, vidPid, port));
        EXPECT_EQ(flag, isMicrosoft) << value;
        EXPECT_EQ(L"VID_04E8&PID_3242", vidPid);
        EXPECT_EQ(L"USB001", port);
    }
}

TEST(WebServiceFields, UsbPrinterInfoFoundFlag) {
    Client c;
    // Replies are used up in order, one for each call on this client: the first call finds the
    // printer, the second is told there is no driver information.
    c.transport.replies = {
        {SVC_TEXT_RECEIVED, "RESULT#=%TRUE*=$USBPRINTERMODELNAME#=%LP-1200*=$USBPRINTERDRIVERNAME#=%LP Drv*=$", L""},
        {SVC_TEXT_RECEIVED, "RESULT#=%NOTDRIVERINFO*=$USBPRINTERMODELNAME#=%X*=$", L""}};
    std::wstring model = L"m", driver = L"d";
    int found = 5;
    EXPECT_EQ(SVC_OK, c.service.GetUSBPrinterInfo(L"K", L"Korea", 2, L"3.2.0", L"V", model, driver, found));
    EXPECT_EQ(1, found);
    EXPECT_EQ(L"LP-1200", model);
    EXPECT_EQ(L"LP Drv", driver);
    // Put back to a known value, since the first call left LP-1200 in it. The second answer does
    // carry a model name, X, which must not arrive here.
    model = L"m";
    EXPECT_EQ(SVC_NO_DRIVER_INFO, c.service.GetUSBPrinterInfo(L"K", L"Korea", 2, L"3.2.0", L"V", model, driver, found));
    EXPECT_EQ(0, found);
    EXPECT_EQ(L"m", model) << "not read when the service has no information";
}

TEST(WebServiceFields, DownloadsReportFilesAsOk) {
    Client c;
    // The third member of a reply is the name of the received file, which the service appends to
    // the folder. A text answer in place of a file means there is nothing to fetch, and its RESULT
    // gives the code.
    c.transport.replies = {{SVC_FILE_RECEIVED, "", L"PRT_INFO.INI"}, {SVC_TEXT_RECEIVED, "RESULT#=%NOTFILE*=$", L""}};
    std::wstring folder = L"C:\\tmp\\";
    EXPECT_EQ(SVC_OK, c.service.GetNewCleanerIni(L"K", L"3.2.0", folder));
    EXPECT_EQ(L"C:\\tmp\\PRT_INFO.INI", folder);
    // The first call turned this into a file path, so the folder has to be set again.
    folder = L"C:\\tmp\\";
    EXPECT_EQ(SVC_NO_FILE, c.service.GetNewCleanerIni(L"K", L"3.2.0", folder));
    // Index 1 is the second request: the transport was handed the bare folder, with nothing left
    // over from the first download.
    EXPECT_EQ(L"C:\\tmp\\", c.transport.destinationsIn[1]);
}
