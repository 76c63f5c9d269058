#include "PrinterCatalog.h"

#include <winspool.h>

#include <cwchar>

#include "CleanerDebug.h"
#include "CleanerResource.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"

namespace {

// INI text values are read into 260 characters (at most 259 kept).
constexpr DWORD kValueChars = 260;

std::wstring ReadText(const std::wstring& ini, const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[kValueChars] = {};
    GetPrivateProfileStringW(section, key, CATALOG_NOT_FOUND, buffer, kValueChars, ini.c_str());
    return buffer;
}

std::wstring WithSlash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace

void InitCatalogPaths(CPrinterCatalog& c) {
    wchar_t buffer[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
    std::wstring program(buffer);
    c.m_strProgramDir = program.substr(0, program.find_last_of(L'\\') + 1);

    GetSystemDirectoryW(buffer, MAX_PATH * 2);
    c.m_strSystemDir = WithSlash(buffer);

    c.m_strSourcePath.clear();
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        wchar_t value[MAX_PATH] = {};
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
    if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer), sizeof(buffer), &needed))
        c.m_strDriverDir = WithSlash(buffer);
    else
        c.m_strDriverDir.clear();
    CleanerDebug(L"m_strIniPath: %s\n", c.m_strIniPath.c_str());
}

bool LoadPrinterList(const std::wstring& iniPath, std::vector<std::wstring>& names) {
    int count = static_cast<int>(GetPrivateProfileIntW(L"PrinterLists", L"count", 0, iniPath.c_str()));
    if (count <= 0) return false;
    for (int i = 0; i < count; ++i) {
        std::wstring value = ReadText(iniPath, L"PrinterLists", std::to_wstring(i).c_str());
        if (value.empty() || value == CATALOG_NOT_FOUND) return false;
        names.push_back(value);
    }
    return true;
}

bool LoadPrinterList(const std::wstring& iniPath, HWND listBox) {
    std::vector<std::wstring> names;
    bool complete = LoadPrinterList(iniPath, names);
    for (const std::wstring& name : names)
        SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return complete;
}

bool ReadCatalogEntry(const std::wstring& entryName, const CPrinterCatalog& catalog, CCatalogEntry& entry, int& valid,
                      base::IUserPrompt& prompt) {
    const std::wstring& ini = catalog.m_strIniPath;
    const wchar_t* section = entryName.c_str();
    valid = 1;
    entry.m_nSupportOs = GetPrivateProfileIntW(section, L"SUPPORT_OS", 0, ini.c_str());
    if (!IsOsSupported(entry.m_nSupportOs)) {
        prompt.Show(nullptr, base::LoadText(IDS_CLEANER_OS_UNSUPPORTED), base::LoadText(IDS_CLEANER_CAPTION), MB_OK);
        return false;
    }
    struct Field {
        const wchar_t* key;
        std::wstring* target;
    };
    const Field required[] = {{L"DRIVER_NAME", &entry.m_strDriverName},
                              {L"PNP_ID", &entry.m_strPnpId},
                              {L"CHKSUM_ID", &entry.m_strChksumId},
                              {L"PREFIX_NAME", &entry.m_strPrefixName}};
    for (const Field& f : required) {
        std::wstring value = ReadText(ini, section, f.key);
        if (value.empty() || value == CATALOG_NOT_FOUND)
            valid = 0;
        else
            *f.target = value;
    }
    auto readOptional = [&](const wchar_t* key, std::wstring& target) {
        std::wstring value = ReadText(ini, section, key);
        if (value.empty())
            valid = 0;
        else
            target = value;
    };
    const Field optional[] = {{L"PRINT_PROCESSOR", &entry.m_strPrintProcessor},
                              {L"LANGUAGE_MONITOR", &entry.m_strLanguageMonitor},
                              {L"INF_FILE", &entry.m_strInfFile},
                              {L"VID_PID", &entry.m_strVidPid},
                              {L"UNINSTALL_KEY", &entry.m_strUninstallKey},
                              {L"FOLDER_NAME", &entry.m_strFolderName},
                              {L"ICON_NAME", &entry.m_strIconName},
                              {L"RUN_ITEMS", &entry.m_strRunItems}};
    for (const Field& f : optional) readOptional(f.key, *f.target);
    entry.m_nPortType = static_cast<int>(GetPrivateProfileIntW(section, L"PORT_TYPE", 0, ini.c_str()));
    if (entry.m_nPortType != PORT_TYPE_LPT) readOptional(L"USB_CLASS", entry.m_strUsbClass);
    return true;
}

bool CatalogListsName(const std::wstring& iniPath, const std::wstring& name) {
    wchar_t countText[10] = {};
    GetPrivateProfileStringW(L"PrinterLists", L"count", L"", countText, 10, iniPath.c_str());
    int count = static_cast<int>(wcstol(countText, nullptr, 10));
    for (int i = 0; i < count; ++i) {
        wchar_t value[250] = {};
        GetPrivateProfileStringW(L"PrinterLists", std::to_wstring(i).c_str(), L"", value, 250, iniPath.c_str());
        if (name == value) return true;
    }
    return false;
}

std::vector<std::wstring> SplitCatalogList(const std::wstring& value, const wchar_t* separators) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find_first_of(separators, start);
        if (end == std::wstring::npos) end = value.size();
        std::wstring piece = base::Trim(value.substr(start, end - start));
        if (!piece.empty()) parts.push_back(piece);
        start = end + 1;
    }
    return parts;
}
