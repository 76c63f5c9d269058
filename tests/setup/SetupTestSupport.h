// Files, folders and child programs for the setup tests.
#pragma once
#include "tests/common/TestProcess.h"
#include <windows.h>

#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with all it holds.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }  // ends with '\'
    // A sub-folder, created; ends with '\'.
    std::wstring Sub(const std::wstring& name) const;

private:
    std::wstring m_path;
};

// The file's bytes; "(missing)" when it cannot be read.
std::string ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Every file below a folder, as relative names with '\', sorted.
std::vector<std::wstring> ListFiles(const std::wstring& folder);
void RemoveTree(const std::wstring& folder);

std::string Narrow(const std::wstring& text);
