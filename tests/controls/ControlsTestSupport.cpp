/*
 * Lets a control test run a real click and see what came of it. PlantedBrowser redirects .htm to
 * the command from RecorderCommand, the started program writes a record file, and WaitForRecord
 * polls for that file and splits it into fields. ReflectingParent hosts the controls, notes their
 * WM_COMMAND messages and passes notifications back to them. The planted association must outlive
 * the click, since its destructor restores the registry.
 */
#include "ControlsTestSupport.h"

#include <cstdio>

#include "base/Text.h"
#include "controls/SubclassedControl.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"

PlantedBrowser::PlantedBrowser(const std::wstring& openCommand) {
    HKEY key;
    // The old state is read before anything is written; m_bHadKey and m_bHadDefault later choose
    // how the destructor restores it.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".htm", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        m_bHadKey = true;
        DWORD size = 0;
        // The first query gets only the type and size, the second the data. Keeping raw bytes with
        // their type lets the value go back unchanged, whatever its type.
        if (RegQueryValueExW(key, nullptr, nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
            m_oldDefault.resize(size);
            m_bHadDefault =
                RegQueryValueExW(key, nullptr, nullptr, &m_type, m_oldDefault.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    std::wstring typeKey = std::wstring(kFileType);
    // Leftovers of an interrupted run would otherwise give the type an open command even when
    // openCommand is empty.
    regtools::DeleteTree(HKEY_CLASSES_ROOT, typeKey.c_str());
    bool ok = regtools::SetString(HKEY_CLASSES_ROOT, typeKey.c_str(), L"", L"KT204 test browser");
    if (!openCommand.empty())
        ok = ok &&
             regtools::SetString(HKEY_CLASSES_ROOT, (typeKey + L"\\shell\\open\\command").c_str(), L"", openCommand);
    // Done last, so .htm points at the type only once the type is complete.
    m_bPlanted = ok && regtools::SetString(HKEY_CLASSES_ROOT, L".htm", L"", kFileType);
}

PlantedBrowser::~PlantedBrowser() {
    // Three cases: no key before, so the key goes; an old default, so it is written back; a key
    // without a default, so only the planted value goes.
    if (!m_bHadKey) {
        regtools::DeleteTree(HKEY_CLASSES_ROOT, L".htm");
    } else if (m_bHadDefault) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".htm", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegSetValueExW(key, nullptr, 0, m_type, m_oldDefault.data(), static_cast<DWORD>(m_oldDefault.size()));
            RegCloseKey(key);
        }
    } else {
        regtools::DeleteValue(HKEY_CLASSES_ROOT, L".htm", L"");
    }
    regtools::DeleteTree(HKEY_CLASSES_ROOT, kFileType);
}

std::wstring RecorderCommand(const std::wstring& recordFile) {
    return L"\"" + TestFolder() + L"linkrecorder.exe\" \"" + recordFile + L"\" \"%1\"";
}

BrowserRecord WaitForRecord(const std::wstring& recordFile) {
    BrowserRecord record;
    for (int waited = 0; waited < 60000; waited += 50) {
        // Sharing excludes writers, so the open fails while the recorder still has the file open
        // for writing, and the loop tries again.
        HANDLE file =
            CreateFileW(recordFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Sleep(50);
            continue;
        }
        std::string bytes;
        char buffer[1024];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
        CloseHandle(file);
        std::wstring text = base::FromCodePage(bytes, CP_UTF8);
        std::vector<std::wstring> lines;
        // Only lines ended by a newline count: "a\nb" yields just "a".
        for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (lines.size() < 2) break;
        record.found = true;
        record.commandLine = lines[0];
        // "show=5" gives 5; a second line without the prefix gives -2.
        record.show = lines[1].rfind(L"show=", 0) == 0 ? _wtoi(lines[1].c_str() + 5) : -2;
        record.args.assign(lines.begin() + 2, lines.end());
        break;
    }
    return record;
}

bool ReflectingParent::Open(bool visible, int width, int height) {
    const wchar_t* className = L"KT204 controls test";
    if (!RegisterClass(className)) return false;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
    if (!Create(className, L"controls test", style, 0, 40, 40, width, height, nullptr, nullptr)) return false;
    if (!visible) return true;
    // Activation can be refused or come late, so it is requested again on each of up to 1500
    // rounds, with messages pumped in between.
    for (int waited = 0; waited < 30000; waited += 20) {
        SetForegroundWindow(m_hWnd);
        SetActiveWindow(m_hWnd);
        PumpMessages();
        if (GetActiveWindow() == m_hWnd && IsWindowVisible(m_hWnd)) return true;
        Sleep(20);
    }
    std::printf("the test window did not become the active window\n");
    return false;
}

HWND ReflectingParent::AddChild(const wchar_t* className, const wchar_t* text, DWORD style, int id, int x, int y,
                                int cx, int cy) {
    // For a child window the menu parameter carries the control id.
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

LRESULT ReflectingParent::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Noted before reflection, so a notification that the control handles itself is listed too.
    if (msg == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    INT_PTR result = 0;
    if (ReflectToControl(m_hWnd, msg, wParam, lParam, result)) return result;
    return Default(msg, wParam, lParam);
}

void PumpMessages() {
    MSG msg;
    // PeekMessageW returns at once on an empty queue, where GetMessageW would block.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
