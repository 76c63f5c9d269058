// A program update as the user meets it: KT204 installed in its folder and
// running, the update manager installed in the system folder, the reference
// service offering version 3.2.1 signed by the publisher the settings name.
// The tray command checks the version and starts the update manager, which
// replaces the files and starts KT204 again; that start completes the update.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "FlashVersionKey.h"
#include "lang/resource.h"
#include "shell/Messages.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tools/robot/robot.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
constexpr DWORD kWait = 60000;

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return "(missing)";
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CopyTo(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE); }

// Writes the saved bytes back, or deletes the file when it was missing.
void PutBack(const std::wstring& path, const std::string& saved) {
    if (saved == "(missing)")
        DeleteFileW(path.c_str());
    else
        WriteBytes(path, saved);
}

void RemoveTree(const std::wstring& folder) {
    // An empty name would be the current folder: the test programs' own.
    if (folder.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return std::wstring(path) + L"\\";
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    return std::wstring(path) + L"\\";
}

// A text of the update manager's language module.
std::wstring UpdateManagerText(UINT id) {
    HMODULE module = LoadLibraryExW((TestFolder() + L"Lang_OTHER_KOR.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    wchar_t text[512] = {};
    if (module) {
        LoadStringW(module, id, text, 512);
        FreeLibrary(module);
    }
    return text;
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

// A frame of a process other than `other`, or null.
HWND WaitOtherFrame(DWORD other, DWORD timeout) {
    robot::WindowQuery q;
    q.class_name = kFrameClass;
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(robot::kPollMs))
        for (HWND frame : robot::find_windows(q))
            if (robot::pid_of(frame) != other) return frame;
    return nullptr;
}

// Waits for a message box of the process with exactly this text (other
// dialogs, such as a transfer window, are passed by) and answers it.
bool AnswerMessage(DWORD pid, const std::wstring& text, int button, robot::MessageBoxInfo& info) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWait; Sleep(robot::kPollMs)) {
        HWND box = robot::wait_message_box(pid, kWait - (GetTickCount() - start));
        if (!box) return false;
        if (robot::read_message_box(box, info, 5000) && info.text == text)
            return robot::answer_message_box(box, button, kWait);
    }
    return false;
}

class ProgramUpdate : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service is not running";
        refsvc::Reset();
        EndFrames();
        install = ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo\\KT204\\";
        system = SystemFolder();
        for (const wchar_t* name : kSystemFiles) saved[name] = ReadBytes(system + name);

        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        auto set = [](const wchar_t* name, const std::wstring& value) {
            regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, name, value);
        };
        set(L"ProgramLng", L"KOR");
        set(L"UserKey", L"ABCDEFGHIJKLMNO");
        set(L"ServiceBaseUrl", refsvc::MainUrl());
        set(L"UpdateServiceBaseUrl", refsvc::UpdateUrl());
        set(L"ProbeHost", refsvc::ProbeHost());
        std::string publisher = ReadBytes(TestFolder() + L"update_fixtures\\publisher.txt");
        set(L"UpdatePublisher", std::wstring(publisher.begin(), publisher.end()));
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramAutoExecPre", 1);

        // The installed suite: the program and its language module in the
        // program folder, the update manager and its module in the system folder.
        RemoveTree(install);
        CreateDirectoryW((ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo").c_str(), nullptr);
        CreateDirectoryW(install.c_str(), nullptr);
        ASSERT_TRUE(CopyTo(TestFolder() + L"KT204.exe", install + L"KT204.exe"));
        ASSERT_TRUE(CopyTo(TestFolder() + L"Lang_KOR.dll", install + L"Lang_KOR.dll"));
        ASSERT_TRUE(CopyTo(TestFolder() + L"Update204.exe", system + L"Update204.dll"));
        ASSERT_TRUE(CopyTo(TestFolder() + L"Lang_OTHER_KOR.dll", system + L"Lang_OTHER_KOR.dll"));

        std::string json =
            "{\"name\": \"program-update\", \"user_keys\": {\"check\": false},"
            " \"program\": {\"newest_version\": \"3.2.1\", \"known_versions\": [\"0.0.0\", \"3.2.0\", \"3.2.1\"],"
            " \"archives\": {\"3.2.1\": {\"program\": \"program\", \"languages\": {\"1\": \"language\"}}}},"
            " \"files\": {\"program\": {\"path\": " +
            refsvc::Quote(UnixPath(TestFolder() + L"system_update\\KT204.zip")) +
            ", \"name\": \"KT204.zip\"}, \"language\": {\"path\": " +
            refsvc::Quote(UnixPath(TestFolder() + L"update_fixtures\\language-good.zip")) +
            ", \"name\": \"Lang_KOR.zip\"}}}";
        ASSERT_TRUE(refsvc::LoadScenario(json));
    }

    void TearDown() override {
        EndFrames();
        robot::close_process(program);
        refsvc::Reset();
        RemoveTree(install);
        RemoveDirectoryW((ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo").c_str());
        for (const wchar_t* name : kSystemFiles) PutBack(system + name, saved[name]);
        // The update manager's program group.
        std::wstring title = UpdateManagerText(57344);
        std::wstring group = ShellFolder(CSIDL_PROGRAMS) + title + L"\\";
        DeleteFileW((group + title + L".lnk").c_str());
        DeleteFileW((group + UpdateManagerText(61542) + L".lnk").c_str());
        RemoveDirectoryW(group.c_str());
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        DeleteFileW((std::wstring(temp) + L"KT204.zip").c_str());
        DeleteFileW((std::wstring(temp) + L"Lang_KOR.zip").c_str());
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
    }

    static constexpr const wchar_t* kSystemFiles[] = {L"Update204.dll", L"Lang_OTHER_KOR.dll", L"Uninstall204.exe"};
    std::wstring install, system;
    std::map<std::wstring, std::string> saved;
    robot::Process program;
    ScopedFlashVersionKey flashKey;
};

}  // namespace

TEST_F(ProgramUpdate, FromTheTrayCommandThroughTheUpdateManagerToTheCompletionAtTheNextStart) {
    ASSERT_TRUE(robot::start_process(L"\"" + install + L"KT204.exe\"", install, {}, program));

    // The tray menu's program update. The menu opens once the start is over
    // (a click meanwhile is passed by).
    HWND menu = nullptr;
    for (DWORD start = GetTickCount(); !menu && GetTickCount() - start < kWait;) {
        robot::WindowQuery tray;
        tray.class_name = L"KT204 Tray";
        tray.pid = program.pid;
        HWND icon = robot::wait_window(tray, kWait);
        ASSERT_NE(nullptr, icon);
        robot::post(icon, WM_KT204_TRAYICON, 130, WM_RBUTTONUP);
        menu = robot::wait_menu(10000, program.pid);
    }
    ASSERT_NE(nullptr, menu) << "the tray menu opens";
    std::wstring error;
    ASSERT_TRUE(robot::pick_menu_item(menu, ID_TRAY_PROGRAM_UPDATE, kWait, &error)) << testing::PrintToString(error);

    // The program update job offers the optional update.
    robot::MessageBoxInfo info;
    ASSERT_TRUE(AnswerMessage(program.pid,
                              L"새로운 버전(3.2.1)의 퀸다프린터204 프로그램이 기능이 추가되었습니다. 프로그램의 "
                              L"사용하는데 문제가 없으므로 반드시 새로 설치할 필요는 없습니다. 새로 설치하시겠습니까?",
                              IDYES, info))
        << "the offer of version 3.2.1; last text seen: " << testing::PrintToString(info.text);
    EXPECT_EQ(L"퀸다프린터204", info.title);
    std::string versionLog = refsvc::Log(L"IsNewProgram_3.1.0.asp");
    EXPECT_NE(std::string::npos, versionLog.find("c%5Fversion=3%2E2%2E0")) << versionLog;

    // The update manager ends the running program and starts the new one,
    // which completes the update.
    DWORD code = 0;
    ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(program, kWait, &code)) << "the old program ends";
    HWND next = WaitOtherFrame(program.pid, kWait);
    ASSERT_NE(nullptr, next) << "the update manager starts the program again";
    EXPECT_EQ(6u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramState"));
    ASSERT_TRUE(AnswerMessage(robot::pid_of(next), L"프로그램 업데이트가 완료되었습니다.", IDOK, info))
        << "the completion message; last text seen: " << testing::PrintToString(info.text);

    // The update manager's files went from the program folder to the system
    // folder, the newer update manager last.
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWait && Exists(install + L"UUpdate204.dll");)
        Sleep(robot::kPollMs);
    std::wstring signedFiles = TestFolder() + L"system_update\\program\\";
    EXPECT_FALSE(Exists(install + L"UUpdate204.dll"));
    EXPECT_FALSE(Exists(install + L"Update204.dll"));
    EXPECT_FALSE(Exists(install + L"Lang_OTHER_KOR.dll"));
    EXPECT_TRUE(ReadBytes(system + L"Update204.dll") == ReadBytes(signedFiles + L"UUpdate204.dll"))
        << "the system folder holds the newer update manager";
    EXPECT_TRUE(ReadBytes(system + L"Lang_OTHER_KOR.dll") == ReadBytes(signedFiles + L"Lang_OTHER_KOR.dll"));
    EXPECT_TRUE(ReadBytes(install + L"KT204.exe") == ReadBytes(signedFiles + L"KT204.exe"));
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramState"));
}
