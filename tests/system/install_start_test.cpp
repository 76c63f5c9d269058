// The path a new user takes: InstallKT204 from a folder holding the build's
// KT204.zip, its pages pressed through, Finish; the diagnosis program that
// Finish starts brings up the freshly installed main program, which opens
// the diagnosis wizard by itself. Each round is a fresh installation; the
// main program's start waits on a slow version check, so the diagnosis
// program's wake-up arrives while the start still runs.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "FlashVersionKey.h"
#include "lang/resource.h"
#include "setup/InstallPaths.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/updater/UpdateTestSupport.h"
#include "tools/robot/robot.h"

namespace {

constexpr DWORD kWait = 60000;
constexpr int kRounds = 10;
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
const wchar_t kInstallerCaption[] = L"설치 - 퀸다프린터204";
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KT204";
constexpr int kNext = 0x3024, kFinish = 0x3025;
constexpr int kFinalPageText = 1002;

bool WaitFor(const std::function<bool()>& done, DWORD timeout = kWait) {
    for (DWORD start = GetTickCount(); !done(); Sleep(50))
        if (GetTickCount() - start >= timeout) return false;
    return true;
}

HWND VisibleChild(HWND parent, int id) {
    for (HWND child : robot::child_windows(parent))
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) return child;
    return nullptr;
}

void EndFrames() {
    robot::WindowQuery q;
    q.class_name = kFrameClass;
    for (HWND frame : robot::find_windows(q)) {
        robot::Process p;
        if (robot::open_process(robot::pid_of(frame), p)) {
            robot::kill_process(p);
            DWORD code;
            robot::wait_process(p, 10000, &code);
            robot::close_process(p);
        }
    }
}

void RemoveTree(const std::wstring& folder) {
    if (folder.size() < 4) return;  // never a drive or an empty name
    std::wstring from = folder;
    if (!from.empty() && from.back() == L'\\') from.pop_back();
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

// The diagnosis wizard of a process: its cable guide with the diagnosis text.
HWND DiagnosisWizard(DWORD pid) {
    robot::WindowQuery q;
    q.class_name = robot::kDialogClass;
    q.pid = pid;
    q.visible_only = true;
    for (HWND top : robot::find_windows(q))
        for (HWND child : robot::child_windows(top))
            if (GetDlgCtrlID(child) == IDC_CABLE_INTRO_DIAG && IsWindowVisible(child)) return top;
    return nullptr;
}

class InstallThenStart : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paths.Build());
        for (const wchar_t* name : {L"Uninstall204.exe", L"Update204.dll", L"Lang_OTHER_KOR.dll"})
            systemFiles.emplace_back(paths.system + name, ReadBytes(paths.system + name));
        ASSERT_TRUE(refsvc::Available()) << "the reference web service is not running";
    }
    void TearDown() override {
        EndFrames();
        Clean();
        for (const auto& [path, bytes] : systemFiles) {
            if (bytes == "(missing)") {
                DeleteFileW(path.c_str());
            } else {
                HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD written = 0;
                if (file != INVALID_HANDLE_VALUE) {
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
                    CloseHandle(file);
                }
            }
        }
        refsvc::Reset();
    }
    void Clean() {
        RemoveTree(paths.install);
        RemoveDirectoryW(paths.maker.c_str());
        RemoveTree(paths.programs + L"퀸다프린터204");
        DeleteFileW((paths.desktop + L"퀸다프린터 204.lnk").c_str());
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
    // A computer where the suite was never installed; the service settings
    // point at the reference service on this machine.
    void FreshComputer() {
        EndFrames();
        Clean();
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ServiceBaseUrl", refsvc::MainUrl());
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProbeHost", refsvc::ProbeHost());
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"UserKey", L"ABCDEFGHIJKLMNO");
        refsvc::Reset();
        // The version check of the program's start answers late.
        refsvc::SetFailure(R"({"page":"IsNewProgram_3.1.0.asp","mode":"hang","seconds":3})");
    }

    CInstallPaths paths;
    std::vector<std::pair<std::wstring, std::string>> systemFiles;
    ScopedFlashVersionKey flashKey;
};

}  // namespace

TEST_F(InstallThenStart, FinishOpensTheDiagnosisInEveryFreshInstallation) {
    int opened = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "installation " << round);
        FreshComputer();
        CScratch scratch;
        std::wstring folder = scratch.Sub(L"cd");
        ASSERT_TRUE(CopyFileW((BinFolder() + L"KT204.zip").c_str(), (folder + L"KT204.zip").c_str(), FALSE));
        robot::Process installer;
        ASSERT_TRUE(robot::start_process(L"\"" + BinFolder() + L"InstallKT204.exe\"", folder, {}, installer));
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.title = kInstallerCaption;
        q.pid = installer.pid;
        q.visible_only = true;
        HWND wizard = robot::wait_window(q, kWait);
        ASSERT_NE(nullptr, wizard);
        ASSERT_TRUE(robot::click(GetDlgItem(wizard, kNext)));
        ASSERT_TRUE(WaitFor([&] { return VisibleChild(wizard, kFinalPageText) != nullptr; })) << "no final page";
        if (round == 1) Screenshot(L"install-final-page.png");
        ASSERT_TRUE(robot::click(GetDlgItem(wizard, kFinish)));
        DWORD code = 1;
        EXPECT_EQ(robot::WaitResult::exited, robot::wait_process(installer, kWait, &code));
        robot::close_process(installer);
        // The program that Finish brought up opens the diagnosis by itself.
        HWND frame = nullptr;
        robot::WindowQuery frames;
        frames.class_name = kFrameClass;
        ASSERT_TRUE(WaitFor([&] { return (frame = robot::find_window(frames)) != nullptr; })) << "no main program";
        HWND diagnosis = nullptr;
        bool shown = WaitFor([&] { return (diagnosis = DiagnosisWizard(robot::pid_of(frame))) != nullptr; });
        EXPECT_TRUE(shown) << "Finish left only the tray icon";
        if (shown) {
            ++opened;
            if (round == 1) Screenshot(L"install-finish-diagnosis.png");
        }
        EndFrames();
    }
    EXPECT_EQ(kRounds, opened);
}
