/*
 * Ties the catalog reader to Windows: it finds the folders, reads INI values through the system's
 * profile functions and swaps in a downloaded catalog. InitCatalogPaths has to run before
 * ReadCatalogEntry, which opens the file named by m_strIniPath. The functions that take a path
 * wrap it in a CProfileIni and pass that to the reading functions. For a refresh,
 * MakeCatalogDownloadFolder makes the folder first, and AdoptDownloadedCatalog later checks the
 * file, moves it and clears the folder away.
 */
#include "PrinterCatalog.h"

#include <winspool.h>

#include <cwchar>

#include "CleanerDebug.h"
#include "CleanerResource.h"
#include "base/Resources.h"
#include "base/Scoped.h"
#include "base/Text.h"
#include "core/OsKind.h"

namespace {

std::wstring WithSlash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace

void InitCatalogPaths(CPrinterCatalog& c) {
    wchar_t buffer[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
    std::wstring program(buffer);
    // The cut keeps the trailing backslash, so file names can be appended directly. Without a
    // backslash npos + 1 wraps to 0 and the folder is empty.
    c.m_strProgramDir = program.substr(0, program.find_last_of(L'\\') + 1);

    GetSystemDirectoryW(buffer, MAX_PATH * 2);
    c.m_strSystemDir = WithSlash(buffer);

    c.m_strSourcePath.clear();
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        wchar_t value[MAX_PATH] = {};
        // One character of the zeroed array is held back from the query, so a value stored without
        // its terminating zero still ends inside the array.
        DWORD type = 0, size = sizeof(value) - sizeof(wchar_t);
        if (RegQueryValueExW(key, L"SourcePath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            c.m_strSourcePath = WithSlash(value);
        RegCloseKey(key);
    }

    GetWindowsDirectoryW(buffer, MAX_PATH * 2);
    c.m_strInfDir = base::Format(L"%s\\Inf\\", buffer);
    c.m_strIniPath = c.m_strProgramDir + L"PRT_INFO.INI";

    DWORD needed = 0;
    buffer[0] = 0;
    // This call takes the buffer size in bytes, unlike the folder calls above, which count
    // characters.
    if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer), sizeof(buffer), &needed))
        c.m_strDriverDir = WithSlash(buffer);
    else
        c.m_strDriverDir.clear();
    CleanerDebug(L"m_strIniPath: %s\n", c.m_strIniPath.c_str());
}

std::wstring CProfileIni::ReadText(const std::wstring& section, const std::wstring& key, const std::wstring& fallback,
                                   size_t maxChars) {
    // maxChars leaves out the terminating zero, hence the extra element; a longer value is cut to
    // maxChars characters.
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                             static_cast<DWORD>(buffer.size()), m_strPath.c_str());
    return buffer.data();
}

unsigned CProfileIni::ReadNumber(const std::wstring& section, const std::wstring& key, unsigned fallback) {
    return GetPrivateProfileIntW(section.c_str(), key.c_str(), static_cast<INT>(fallback), m_strPath.c_str());
}

bool LoadPrinterList(const std::wstring& iniPath, std::vector<std::wstring>& names) {
    CProfileIni ini(iniPath);
    return LoadPrinterList(ini, names);
}

bool LoadPrinterList(const std::wstring& iniPath, HWND listBox) {
    std::vector<std::wstring> names;
    bool complete = LoadPrinterList(iniPath, names);
    // The names that were read go into the list box even when the load reports failure; the caller
    // learns of that only from the result.
    for (const std::wstring& name : names)
        SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return complete;
}

bool ReadCatalogEntry(const std::wstring& entryName, const CPrinterCatalog& catalog, CCatalogEntry& entry, int& valid,
                      base::IUserPrompt& prompt) {
    CProfileIni ini(catalog.m_strIniPath);
    std::vector<std::wstring> refused;
    if (ReadCatalogFields(ini, entryName, entry, valid, &refused) == CatalogRead::Unsupported) {
        prompt.Show(nullptr, base::LoadText(IDS_CLEANER_OS_UNSUPPORTED), base::LoadText(IDS_CLEANER_CAPTION), MB_OK);
        return false;
    }
    // Refused values do not change the return value, so a caller has to look at valid as well as
    // at the result.
    for (const std::wstring& key : refused)
        CleanerDebug(L"Refused catalog entry %s: its value %s would reach outside its folder or key\n",
                     entryName.c_str(), key.c_str());
    return true;
}

bool CatalogListsName(const std::wstring& iniPath, const std::wstring& name) {
    CProfileIni ini(iniPath);
    return CatalogListsName(ini, name);
}

std::wstring MakeCatalogDownloadFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH, temp);
    // A length above MAX_PATH is the size the call would have needed, which means the buffer holds
    // no usable path.
    if (length == 0 || length > MAX_PATH) return std::wstring();
    std::wstring base = WithSlash(temp) + L"KT204Catalog";
    // CreateDirectoryW fails on a name that exists, so a returned folder was newly made by this
    // call. Only a taken name is worth another try; any other error ends the loop. Process 1234 at
    // tick count 70000 gives the ending "1234_4464\", since 70000 & 0xFFFF is 4464. The closing
    // backslash matters: AdoptDownloadedCatalog appends file names to the folder as it stands.
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        std::wstring folder = base + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring((GetTickCount() + attempt) & 0xFFFF) + L"\\";
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::wstring();
}

bool AdoptDownloadedCatalog(const std::wstring& downloadFolder, const std::wstring& downloaded,
                            const std::wstring& catalogPath) {
    bool adopted = false;
    // Only a file inside the download folder: the service named it.
    if (downloaded.size() > downloadFolder.size() &&
        downloaded.compare(0, downloadFolder.size(), downloadFolder) == 0) {
        CProfileIni ini(downloaded);
        // The check comes before the move, so an incomplete download leaves the present catalog in
        // place. The copy flag lets the move succeed when the temporary folder is on another
        // volume than the catalog.
        if (IsCompleteCatalog(ini))
            adopted = MoveFileExW(downloaded.c_str(), catalogPath.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    }
    // With an empty folder the pattern would be a bare "*", and the loop would delete the files of
    // the current directory.
    if (!downloadFolder.empty()) {
        WIN32_FIND_DATAW found;
        base::CScopedFind search(FindFirstFileW((downloadFolder + L"*").c_str(), &found));
        if (search) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    std::wstring path = downloadFolder + found.cFileName;
                    // DeleteFileW refuses a read-only file, so the attributes are reset first.
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(search.Get(), &found));
        }
        // An open search handle holds the folder and would keep RemoveDirectoryW from removing it.
        search.Reset();
        RemoveDirectoryW(downloadFolder.c_str());
    }
    return adopted;
}
