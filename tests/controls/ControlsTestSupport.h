// Shared pieces of the control tests: a browser association planted in the
// registry, a parent window that hands notifications back to its controls,
// and waits for files and windows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/Window.h"

// Points HKEY_CLASSES_ROOT\.htm at a file type of its own whose open command
// is the given one (none when empty) for its lifetime; puts the old .htm
// default back and removes the file type afterwards.
class PlantedBrowser {
public:
    static constexpr const wchar_t* kFileType = L"KT204TestBrowser";
    explicit PlantedBrowser(const std::wstring& openCommand);
    ~PlantedBrowser();
    PlantedBrowser(const PlantedBrowser&) = delete;
    PlantedBrowser& operator=(const PlantedBrowser&) = delete;
    bool IsPlanted() const { return m_bPlanted; }

private:
    bool m_bPlanted = false;
    bool m_bHadKey = false;
    bool m_bHadDefault = false;
    DWORD m_type = REG_SZ;
    std::vector<BYTE> m_oldDefault;
};

// The stand-in browser's open command with a placeholder: it records into recordFile.
std::wstring RecorderCommand(const std::wstring& recordFile);

// What the stand-in browser recorded: its command line, the show command and its arguments.
struct BrowserRecord {
    bool found = false;
    std::wstring commandLine;
    int show = -2;
    std::vector<std::wstring> args;
};
// Waits (up to a minute) for the record to appear.
BrowserRecord WaitForRecord(const std::wstring& recordFile);

// A top-level window that hands its controls' notifications back to them.
class ReflectingParent : public base::CWindow {
public:
    // visible: shown and made the active window (waited for).
    bool Open(bool visible, int width = 400, int height = 200);
    HWND AddChild(const wchar_t* className, const wchar_t* text, DWORD style, int id, int x, int y, int cx, int cy);

    // The WM_COMMAND notifications that reached the window: control id and code.
    std::vector<std::pair<int, int>> commands;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Dispatches this thread's waiting messages.
void PumpMessages();
