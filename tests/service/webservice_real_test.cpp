// Every script page answered by the reference web service and read back by
// the client, over loopback, through the real transfer window.
#include <gtest/gtest.h>

#include "RefService.h"
#include "tests/common/TestProcess.h"
#include "base/Text.h"
#include "service/ServiceCodes.h"
#include "service/WebService.h"
#include "tests/common/RegTools.h"

namespace {

// A user key the reference service accepts; the refusal test sends another one to be turned down.
const wchar_t kKey[] = L"VRN24DEMO000001";
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";

// Gives each test a freshly reset service and an empty product key in the registry, and removes
// the key again afterwards. The tests change machine-wide settings, so they need the right to
// write under HKEY_LOCAL_MACHINE and must not run side by side.
class Pages : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so a service that is not
        // running gives one clear message. TearDown still runs.
        ASSERT_TRUE(ref::Available()) << "the reference web service must run on 127.0.0.1:8205";
        ref::Reset();
        // Cleared before the settings are pointed at the service, so values left by an interrupted
        // run cannot reach the test.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        ref::PointSettingsAt(ref::kBaseUrl, ref::kProbeHost);
    }
    void TearDown() override { regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey); }
};

}  // namespace

TEST_F(Pages, EveryMainProgramPage) {
    CWebService w(CWebService::MainProgram, L"pages");
    std::wstring a, b, c, d, e;
    int n = 0, m = 0;

    EXPECT_EQ(SVC_OK, w.IsNewProgram(L"3.2.0", kKey, L"Service Pack 3", L"1", false, n, a));
    // State and version are separate answers: 3.2.1 is newer than the 3.2.0 sent, yet the update
    // is not required.
    EXPECT_EQ(SVC_NEED_NOT_UPDATE, n);
    EXPECT_EQ(L"3.2.1", a);

    EXPECT_EQ(SVC_OK, w.GetUserKey(L"3.2.0", 6, L"Korea", L"Service Pack 3", L"1", a, b));
    EXPECT_EQ(L"3.2.1", a);
    EXPECT_EQ(L"VRN24NEWKEY0001", b);

    // Outside the states 0, 1 and 2, so the 1 expected below must come from this answer.
    n = 9;
    EXPECT_EQ(SVC_OK, w.IsSupportedPrinter(kKey, 1, L"KOR", 6, L"3.2.0", L"LP-1200", L"Korea", L"KOR", n, a, b));
    EXPECT_EQ(1, n);
    // The model LP-1200 comes back in two parts, the class LP and the driver number 1200.
    EXPECT_EQ(L"LP", a);
    EXPECT_EQ(L"1200", b);

    EXPECT_EQ(SVC_OK, w.GetDriverName(kKey, L"퀸다 LP-1200", 6, L"3.2.0", a)) << "a Korean model name";
    EXPECT_EQ(L"Varnelo LP-1200 Series", a);

    EXPECT_EQ(SVC_OK, w.GetDriverNameList(kKey, L"LP-1200", L"3.2.0", 6, a));
    // Several drivers share one field, joined with '&'.
    EXPECT_EQ(L"Varnelo LP-1200 Series&Varnelo LP-1200 PCL6", a);

    EXPECT_EQ(SVC_OK, w.IsNewDriver(kKey, L"LP-1200", 1, L"KOR", L"1.00", 6, L"3.2.0", L"KOR", a, b, c, d, e));
    // Versions, file types, driver numbers and the last flags are parallel lists joined with '&'.
    // The first entry of each reads 2.10, EXE, 1200 and Y, the second 2.10, EXE, 1200 and N. The
    // languages in b are a list of their own, made of code=name pairs.
    EXPECT_EQ(L"2.10&2.10", a);
    EXPECT_EQ(L"KOR=한국어&ENG=English", b);
    EXPECT_EQ(L"EXE&EXE", c);
    EXPECT_EQ(L"1200&1200", d);
    EXPECT_EQ(L"Y&N", e);

    EXPECT_EQ(SVC_OK, w.IsSupportedScan(kKey, L"LC-3400MF", L"3400", L"3.2.0", a, b, c));
    EXPECT_EQ(L"Y", a);
    EXPECT_EQ(L"http://127.0.0.1:8204/files/LC3400_Scan_KOR.exe", b);
    EXPECT_EQ(L"Varnelo LC-3400MF Scan", c);

    EXPECT_EQ(SVC_OK, w.GetNewDriverURL(kKey, L"LP-1200", L"KOR", L"1.00", 6, L"3.2.0", a, b));
    // The file name alone comes first, then the full address that ends in that same name.
    EXPECT_EQ(L"LP1200_KOR_210.exe", a);
    EXPECT_EQ(L"http://127.0.0.1:8204/files/LP1200_KOR_210.exe", b);

    EXPECT_EQ(SVC_OK, w.GetUSBPortName(kKey, L"LP-1200", 6, L"3.2.0", n, a, b));
    EXPECT_EQ(1, n);
    EXPECT_EQ(L"VID_2C5A&PID_1200", a);
    EXPECT_EQ(L"USB001", b);

    EXPECT_EQ(SVC_OK, w.GetUninstallKey(kKey, L"LP-1200", L"KOR", L"2.10", 6, L"3.2.0", a, b));
    EXPECT_EQ(L"Varnelo LP-1200 Series", a);
    EXPECT_EQ(L"VLP12UN.EXE", b);

    m = 0;
    EXPECT_EQ(SVC_OK, w.GetUSBPrinterInfo(kKey, L"Korea", 2, L"3.2.0", L"VID_2C5A&PID_1200", a, b, m));
    EXPECT_EQ(1, m);
    EXPECT_EQ(L"Varnelo LP-1200", a);
    EXPECT_EQ(L"Varnelo LP-1200 Series", b);

    // The text mixes Korean, Latin letters, spaces and '#', which all have to survive the query;
    // the page returns nothing but its result.
    EXPECT_EQ(SVC_OK, w.SaveLog(kKey, 6, L"", L"사용자 Admin계정 실패 #0", 18, L"KOR"));

    std::wstring folder = TempFolder();
    // A copy, because the call replaces its argument with the path of the received file, while
    // folder is still needed for the comparisons and the later downloads.
    std::wstring catalog = folder;
    EXPECT_EQ(SVC_OK, w.GetNewCleanerIni(kKey, L"3.2.0", catalog));
    EXPECT_EQ(folder + L"prt_info.ini", catalog);
    std::wstring usb = folder;
    EXPECT_EQ(SVC_OK, w.GetNewQDUSB(kKey, L"3.2.0", L"1.00", usb));
    EXPECT_EQ(folder + L"Qdusb2.zip", usb);
    EXPECT_EQ(SVC_OK, w.DownloadFile(b.empty() ? L"" : L"http://127.0.0.1:8204/files/LP1200_KOR_210.exe",
                                     folder + L"LP1200_KOR_210.exe"));
    // DownloadFile is given a full path, not a folder, so the file is looked for on disk under
    // exactly that name.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"LP1200_KOR_210.exe").c_str()));
}

TEST_F(Pages, RefusalsAndUnknownModels) {
    CWebService w(CWebService::MainProgram, L"pages");
    std::wstring a, b;
    int n = 9;
    EXPECT_EQ(SVC_WRONG_USER_KEY, w.GetDriverName(L"NOTAKEY", L"LP-1200", 6, L"3.2.0", a));
    // An unknown model is not an error on this page: the call succeeds and reports state 2. The
    // USB page below answers the same situation with a result code of its own and sets found to 0.
    EXPECT_EQ(SVC_OK, w.IsSupportedPrinter(kKey, 0, L"", 6, L"3.2.0", L"Other Brand 9", L"Korea", L"KOR", n, a, b));
    EXPECT_EQ(2, n) << "no information about that model";
    int found = 7;
    EXPECT_EQ(SVC_NO_DRIVER_INFO, w.GetUSBPrinterInfo(kKey, L"Korea", 2, L"3.2.0", L"VID_1234&PID_0001", a, b, found));
    EXPECT_EQ(0, found);
}

TEST_F(Pages, UpdateManagerBatchFetchesBothArchives) {
    CWebService w(CWebService::UpdateManager, L"Update204");
    std::wstring folder = TempFolder();
    // Both archives may go to one folder because their names differ.
    std::wstring destinations[2] = {folder, folder};
    EXPECT_EQ(SVC_OK, w.GetNewProgram(L"3.2.1", L"1", destinations));
    EXPECT_EQ(folder + L"KT204.zip", destinations[0]);
    EXPECT_EQ(folder + L"Lang_KOR.zip", destinations[1]);
    // A fresh pair, since the first call turned the other one into file paths.
    std::wstring none[2] = {folder, folder};
    EXPECT_EQ(SVC_NO_FILE, w.GetNewProgram(L"3.2.0", L"1", none)) << "no archive for that version";
}

TEST_F(Pages, TheServiceSeesEachQueryInItsOrder) {
    CWebService w(CWebService::MainProgram, L"pages");
    std::wstring name;
    // Asserted, because without an answered request the service's log would have no line to
    // search.
    ASSERT_EQ(SVC_OK, w.GetDriverName(kKey, L"LP-1200", 6, L"3.2.0", name));
    std::string log = ref::Log(L"GetDriverName_3.0.0.asp");
    // Compared with what the service received, not with what the client meant to send: the keys in
    // their order, '-' as %2D and '_' as %5F.
    EXPECT_NE(std::string::npos,
              log.find("/Server/GetDriverName_3.0.0.asp?userkey=VRN24DEMO000001&printerinfo=LP%2D1200&os=6"
                       "&c%5Fversion=3%2E2%2E0"))
        << log;
}
