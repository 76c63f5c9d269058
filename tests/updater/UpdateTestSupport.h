// Files, folders, the reference web service and the main program's stand-in,
// for the update manager's tests.
#pragma once
#include "tests/common/TestProcess.h"
#include <windows.h>

#include <string>
#include <vector>

std::wstring BinFolder();      // folder of the test program, with '\'
std::wstring FixtureFolder();  // the signing fixtures made by the build, with '\'
std::string Narrow(const std::wstring& text);

std::string ReadBytes(const std::wstring& path);  // "(missing)" when unreadable
bool FileExists(const std::wstring& path);
std::string FixtureText(const wchar_t* name);  // a fixture file's text, trimmed

// A fresh folder under the temporary folder, removed with all it holds.
class CScratch {
public:
    CScratch();
    ~CScratch();
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    const std::wstring& Path() const { return m_path; }  // ends with '\'
    std::wstring Sub(const std::wstring& name) const;    // created; ends with '\'

private:
    std::wstring m_path;
};


// Text from the update manager's language module beside the tests.
std::wstring ModuleText(UINT id);

// The main program's stand-in (mainstub.exe) records what it saw here.
struct MainStubRecord {
    DWORD starts = 0;
    DWORD wakes = 0;
    DWORD wakeLParam = 0xFFFFFFFF;
    std::wstring path;
};
MainStubRecord ReadMainStub();
void ClearMainStub();

#include "tests/common/RefService.h"
