// Uninstall204.exe on a computer where the main program has installed its
// parallel-port driver: the build's VuzIvid.sys planted in the drivers folder
// and running as the kernel-driver service "VuzIvid" under Wine. After the
// removal neither the service nor the file is left.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "setup/InstallPaths.h"
#include "tests/updater/UpdateTestSupport.h"
#include "tools/robot/robot.h"

namespace {

constexpr DWORD kWait = 60000;
constexpr DWORD kPollMs = 100;
const wchar_t kTitle[] = L"퀸다프린터204";
const wchar_t kService[] = L"VuzIvid";
const wchar_t kPending[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// The raw value of the renames waiting for the next start of Windows (empty when none).
std::wstring PendingRenames() {
    std::wstring value;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPending, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0, type = 0;
    if (RegQueryValueExW(key, kPendingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        value.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    }
    RegCloseKey(key);
    return value;
}

void RestorePendingRenames(const std::wstring& raw) {
    if (PendingRenames() == raw) return;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPending, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (raw.empty())
        RegDeleteValueW(key, kPendingValue);
    else
        RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(raw.data()),
                       static_cast<DWORD>(raw.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The service's state; 0 when there is no such service (error in `error`).
DWORD ServiceState(DWORD* error = nullptr) {
    DWORD state = 0, failure = 0;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        failure = GetLastError();
    } else {
        SC_HANDLE service = OpenServiceW(manager, kService, SERVICE_QUERY_STATUS);
        if (!service) {
            failure = GetLastError();
        } else {
            SERVICE_STATUS status = {};
            if (QueryServiceStatus(service, &status)) state = status.dwCurrentState;
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }
    if (error) *error = failure;
    return state;
}

bool WaitServiceGone(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD error = 0;
        ServiceState(&error);
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(kPollMs);
    }
}

// Stops and deletes the service wherever an earlier run left it.
bool RemoveServiceIfAny() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceW(manager, kService, SERVICE_ALL_ACCESS);
    if (service) {
        SERVICE_STATUS status = {};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        DWORD start = GetTickCount();
        while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED &&
               GetTickCount() - start < kWait)
            Sleep(kPollMs);
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return WaitServiceGone(kWait);
}

// The driver as the main program installs it: its file in the drivers
// folder and a kernel-driver service that starts with Windows; started now
// when `start` says so. False with the reason when it is not as asked.
bool PlantDriver(const std::wstring& file, bool start, std::wstring& error) {
    if (!CopyFileW((BinFolder() + L"VuzIvid.sys").c_str(), file.c_str(), FALSE)) {
        error = L"copying VuzIvid.sys: " + std::to_wstring(GetLastError());
        return false;
    }
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        error = L"OpenSCManager: " + std::to_wstring(GetLastError());
        return false;
    }
    SC_HANDLE service =
        CreateServiceW(manager, kService, kService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START,
                       SERVICE_ERROR_NORMAL, file.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!service) {
        error = L"CreateService: " + std::to_wstring(GetLastError());
        CloseServiceHandle(manager);
        return false;
    }
    bool planted = true;
    if (start) {
        // A driver start may be refused while the prefix settles; it is
        // asked again until the service runs.
        SERVICE_STATUS status = {};
        DWORD begin = GetTickCount(), lastError = 0;
        while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING &&
               GetTickCount() - begin < kWait) {
            if (status.dwCurrentState == SERVICE_STOPPED && !StartServiceW(service, 0, nullptr))
                lastError = GetLastError();
            Sleep(kPollMs);
        }
        planted = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
        if (!planted) error = L"the service does not run (last start error " + std::to_wstring(lastError) + L")";
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return planted;
}

class UninstallDriver : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paths.Build());
        driverFile = paths.system + L"Drivers\\VuzIvid.sys";
        // The uninstaller removes these; other tests find them as they were.
        for (const wchar_t* name : {L"Uninstall204.exe", L"Update204.dll", L"Lang_OTHER_KOR.dll"})
            systemFiles.emplace_back(paths.system + name, ReadBytes(paths.system + name));
        pendingBefore = PendingRenames();
        ASSERT_TRUE(RemoveServiceIfAny()) << "an earlier VuzIvid service could not be removed";
    }
    void TearDown() override {
        RemoveServiceIfAny();
        DeleteFileW(driverFile.c_str());
        for (const auto& [path, bytes] : systemFiles) {
            if (bytes == "(missing)")
                DeleteFileW(path.c_str());
            else
                WriteBytes(path, bytes);
        }
        RestorePendingRenames(pendingBefore);
    }

    // Runs the build's uninstaller from a folder of its own and answers Yes,
    // then confirms its closing message. Each run has a copy of its own: once
    // in twenty suite runs, the copy written over the one the previous case
    // had just run could not be started.
    void RunUninstaller() {
        std::wstring folder = scratch.Sub(L"uninstall" + std::to_wstring(++runs));
        ASSERT_TRUE(
            CopyFileW((BinFolder() + L"Uninstall204.exe").c_str(), (folder + L"Uninstall204.exe").c_str(), TRUE));
        robot::Process p;
        DWORD startError = 0;
        ASSERT_TRUE(robot::start_process(L"\"" + folder + L"Uninstall204.exe\"", folder, {}, p, &startError))
            << "error " << startError;
        HWND box = robot::wait_message_box(p.pid, kWait);
        ASSERT_NE(nullptr, box) << "no question";
        robot::MessageBoxInfo info;
        std::wstring error;
        ASSERT_TRUE(robot::read_message_box(box, info, kWait, &error)) << Narrow(error);
        EXPECT_EQ(kTitle, info.title);
        ASSERT_TRUE(robot::answer_message_box(box, IDYES, kWait));
        HWND done = robot::wait_message_box(p.pid, kWait);
        ASSERT_NE(nullptr, done) << "no closing message";
        ASSERT_TRUE(robot::answer_message_box(done, IDOK, kWait));
        DWORD code = 99;
        ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(p, kWait, &code));
        robot::close_process(p);
        EXPECT_EQ(0u, code);
    }

    CScratch scratch;
    int runs = 0;
    CInstallPaths paths;
    std::wstring driverFile, pendingBefore;
    std::vector<std::pair<std::wstring, std::string>> systemFiles;
};

}  // namespace

TEST_F(UninstallDriver, TheParallelPortDriverIsStoppedAndItsServiceAndFileAreGone) {
    struct {
        bool running;
        DWORD state;
    } cases[] = {{true, SERVICE_RUNNING}, {false, SERVICE_STOPPED}};  // started, or installed and never started
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running ? "running driver" : "stopped driver");
        std::wstring error;
        ASSERT_TRUE(PlantDriver(driverFile, c.running, error)) << Narrow(error);
        ASSERT_TRUE(FileExists(driverFile));
        ASSERT_EQ(c.state, ServiceState());

        RunUninstaller();
        if (HasFatalFailure()) return;

        // The uninstaller has ended: what it asked of the service manager is
        // done once no handle to the service is left.
        DWORD left = 0;
        EXPECT_TRUE(WaitServiceGone(kWait))
            << "the service is left in state " << ServiceState(&left) << " (error " << left << ")";
        EXPECT_FALSE(FileExists(driverFile)) << Narrow(driverFile);
        EXPECT_EQ(std::wstring::npos, PendingRenames().find(L"VuzIvid.sys"))
            << "the driver file goes now, not at the next start of Windows";
        ASSERT_TRUE(RemoveServiceIfAny());
    }
}
