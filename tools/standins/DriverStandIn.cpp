// Stand-in for the driver packages the web service delivers: one program
// that is a printer-driver setup, a scan-driver setup or an archive to
// unpack, and the uninstaller of what it installed. What a copy installs is
// the package description appended to its file at build time (lines
// "name=value" in UTF-8 after the line "[KT204 stand-in package]", up to the
// line "[end]"), so the copies the build signs all come from this source.
//
// Package fields: kind (printer, scan or unpack), id, driver, printer, port,
// datafile, version, language, key (its Uninstall entry), display, program
// (an extra uninstall program placed in the Windows folder).
//
// Roles, by the command line and the file name:
// - "/uninstall": the uninstaller. A printer package deletes the printers
//   that use its driver, the driver and its files, and its Uninstall entry;
//   a scan package its Uninstall entry. With the number "UninstallCancel" = 1
//   in its test settings it leaves everything, as a user who cancels.
// - named as the package's "program": the extra uninstall program; it only
//   records its run.
// - otherwise the setup. A printer package writes its PPD into the
//   spooler's driver folder, adds the driver (on Wine's PostScript driver),
//   the driver's version file "<datafile>.VER" (MainVersion, Language) in the
//   folder "3" beside it, a printer named "printer" on "port" when named,
//   and its Uninstall entry; a scan package only the entry; an archive
//   ("unpack") only records its run (with "UnpackInstalls" = 1 it installs
//   its driver and printer as the user would by hand, without an Uninstall
//   entry). The Uninstall entry follows the rule
//   the main program reads: a key name that contains "SOFTWARE\" is the full
//   key under HKLM with the value "Uninstall", any other name a key under
//   software\Microsoft\Windows\CurrentVersion\Uninstall with the value
//   "UninstallString". The command is a copy of this program under
//   "<Program Files>\Varnelo Test Drivers\<id>\Uninstall.exe" with
//   "/uninstall". With "SetupCancel" = 1 the setup installs nothing.
//
// Test settings: HKCU\Software\KT204Test\DriverStandIn. Every run appends one
// line "<file name>\t<role>\t<outcome>\t<command line>" to the file named by
// "RunLog" once its work is done. Exit code 0 done, 1 failed, 2 cancelled.
// A test-only tool; never packed into the product.
#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <map>
#include <string>
#include <vector>

#include "RunRecord.h"

namespace {

const wchar_t kProgram[] = L"DriverStandIn";
const wchar_t kUninstallRoot[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

enum ExitCode { kDone = 0, kFailed = 1, kCancelled = 2 };

class Package {
public:
    bool Load(const std::wstring& path);
    std::wstring Get(const wchar_t* name) const {
        auto it = m_fields.find(name);
        return it == m_fields.end() ? L"" : it->second;
    }

private:
    std::map<std::wstring, std::wstring> m_fields;
};

std::wstring FromUtf8(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string ToAnsi(const std::wstring& text) {
    int length =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

bool ReadWholeFile(const std::wstring& path, std::string& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size <= 64 * 1024 * 1024;
    if (ok) {
        data.assign(size, '\0');
        DWORD read = 0;
        ok = ReadFile(file, data.data(), size, &read, nullptr) && read == size;
    }
    CloseHandle(file);
    return ok;
}

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
    CloseHandle(file);
    return ok;
}

bool Package::Load(const std::wstring& path) {
    std::string data;
    if (!ReadWholeFile(path, data)) return false;
    // The description is the last thing in the file but the signature: the
    // last marker line is its start (this program's own copy of the marker
    // text lies before it).
    const std::string begin = "\r\n[KT204 stand-in package]\r\n";
    size_t at = data.rfind(begin);
    if (at == std::string::npos) return false;
    at += begin.size();
    size_t end = data.find("\r\n[end]\r\n", at);
    if (end == std::string::npos) return false;
    std::string text = data.substr(at, end + 2 - at);
    for (size_t line = 0; line < text.size();) {
        size_t next = text.find("\r\n", line);
        std::string entry = text.substr(line, next - line);
        size_t equals = entry.find('=');
        if (equals != std::string::npos)
            m_fields[FromUtf8(entry.substr(0, equals))] = FromUtf8(entry.substr(equals + 1));
        line = next + 2;
    }
    return !Get(L"kind").empty();
}

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring DriverDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer), sizeof(buffer), &needed))
        return L"";
    return buffer;
}

std::wstring ProgramFilesFolder() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"ProgramFiles", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"C:\\Program Files";
    return buffer;
}

std::wstring WindowsFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetWindowsDirectoryW(buffer, MAX_PATH);
    return buffer;
}

// The Uninstall entry's key under HKLM and its command value, by the rule
// the main program reads it with.
void UninstallEntry(const std::wstring& name, std::wstring& key, std::wstring& value) {
    if (Upper(name).find(L"SOFTWARE\\") != std::wstring::npos) {
        key = name;
        value = L"Uninstall";
    } else {
        key = kUninstallRoot + name;
        value = L"UninstallString";
    }
}

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WriteUninstallEntry(const Package& package, const std::wstring& uninstaller, std::wstring& failure) {
    std::wstring name = package.Get(L"key");
    if (name.empty()) {
        failure = L"no key";
        return false;
    }
    std::wstring keyPath, valueName;
    UninstallEntry(name, keyPath, valueName);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        failure = L"cannot create " + keyPath;
        return false;
    }
    std::wstring display = package.Get(L"display");
    bool ok = SetString(key, valueName.c_str(), L"\"" + uninstaller + L"\" /uninstall") &&
              SetString(key, L"DisplayName", display.empty() ? package.Get(L"driver") + L" " + name : display);
    if (ok && !package.Get(L"version").empty()) ok = SetString(key, L"DisplayVersion", package.Get(L"version"));
    RegCloseKey(key);
    if (!ok) failure = L"cannot write " + keyPath;
    return ok;
}

void DeleteUninstallEntry(const Package& package) {
    if (package.Get(L"key").empty()) return;  // never the Uninstall key itself
    std::wstring keyPath, valueName;
    UninstallEntry(package.Get(L"key"), keyPath, valueName);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

// This program copied where its Uninstall entry points; the path.
bool PlaceUninstaller(const Package& package, std::wstring& path, std::wstring& failure) {
    std::wstring folder = ProgramFilesFolder() + L"\\Varnelo Test Drivers";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\" + package.Get(L"id");
    CreateDirectoryW(folder.c_str(), nullptr);
    path = folder + L"\\Uninstall.exe";
    if (!CopyFileW(standin::OwnPath().c_str(), path.c_str(), FALSE)) {
        failure = L"cannot copy the uninstaller to " + path;
        return false;
    }
    std::wstring program = package.Get(L"program");
    if (!program.empty() &&
        !CopyFileW(standin::OwnPath().c_str(), (WindowsFolder() + L"\\" + program).c_str(), FALSE)) {
        failure = L"cannot copy " + program + L" to the Windows folder";
        return false;
    }
    return true;
}

std::string PpdText(const std::wstring& driver) {
    std::string name = ToAnsi(driver);
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n*Manufacturer: \"Varnelo\"\n*PSVersion: \"(3010.000) 0\"\n"
           "*ModelName: \"" +
           name + "\"\n*NickName: \"" + name +
           "\"\n*ColorDevice: False\n"
           "*DefaultResolution: 600dpi\n*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*DefaultImageableArea: A4\n"
           "*ImageableArea A4/A4: \"18 18 577 824\"\n*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
}

std::wstring VersionFileName(const std::wstring& dataFile) {
    return dataFile.substr(0, dataFile.find_last_of(L'.')) + L".VER";
}

bool InstallPrinterDriver(const Package& package, std::wstring& failure) {
    std::wstring driver = package.Get(L"driver");
    std::wstring dataFile = package.Get(L"datafile");
    std::wstring folder = DriverDirectory();
    if (driver.empty() || dataFile.empty() || folder.empty()) {
        failure = L"no driver, data file or driver folder";
        return false;
    }
    if (!WriteWholeFile(folder + L"\\" + dataFile, PpdText(driver))) {
        failure = L"cannot write " + dataFile;
        return false;
    }
    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = driver.data();
    info.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    info.pDataFile = dataFile.data();
    info.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info)) &&
        GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
        failure = L"AddPrinterDriver failed with " + std::to_wstring(GetLastError());
        return false;
    }
    // The version file the main program reads beside the driver's files.
    std::wstring versions = folder + L"\\3";
    CreateDirectoryW(versions.c_str(), nullptr);
    std::wstring ver =
        L"[Version]\r\nMainVersion=" + package.Get(L"version") + L"\r\nLanguage=" + package.Get(L"language") + L"\r\n";
    if (!WriteWholeFile(versions + L"\\" + VersionFileName(dataFile), ToAnsi(ver))) {
        failure = L"cannot write the version file";
        return false;
    }
    std::wstring printer = package.Get(L"printer");
    if (printer.empty()) return true;
    std::wstring port = package.Get(L"port");
    if (port.empty()) port = L"LPT1:";
    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = printer.data();
    pi.pPortName = port.data();
    pi.pDriverName = driver.data();
    pi.pPrintProcessor = const_cast<wchar_t*>(L"winprint");
    pi.pDatatype = const_cast<wchar_t*>(L"RAW");
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
    if (!handle && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
        failure = L"AddPrinter failed with " + std::to_wstring(GetLastError());
        return false;
    }
    if (handle) ClosePrinter(handle);
    return true;
}

std::vector<std::wstring> PrintersOfDriver(const std::wstring& driver) {
    std::vector<std::wstring> names;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return names;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return names;
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pDriverName && lstrcmpiW(printers[i].pDriverName, driver.c_str()) == 0)
            names.push_back(printers[i].pPrinterName);
    return names;
}

bool RemovePrinterDriver(const Package& package, std::wstring& failure) {
    std::wstring driver = package.Get(L"driver");
    for (const auto& name : PrintersOfDriver(driver)) {
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &access)) continue;
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
    bool removed = DeletePrinterDriverW(nullptr, nullptr, driver.data()) != FALSE;
    DWORD error = removed ? 0 : GetLastError();
    std::wstring folder = DriverDirectory();
    std::wstring dataFile = package.Get(L"datafile");
    if (!folder.empty() && !dataFile.empty()) {
        DeleteFileW((folder + L"\\" + dataFile).c_str());
        DeleteFileW((folder + L"\\3\\" + dataFile).c_str());
        DeleteFileW((folder + L"\\3\\" + VersionFileName(dataFile)).c_str());
    }
    if (!removed && error != ERROR_UNKNOWN_PRINTER_DRIVER) {
        failure = L"DeletePrinterDriver failed with " + std::to_wstring(error);
        return false;
    }
    return true;
}

int Setup(const Package& package, std::wstring& outcome) {
    std::wstring kind = package.Get(L"kind");
    std::wstring failure;
    if (kind == L"unpack") {
        // The user unpacks it and installs the driver by hand; a test that
        // wants that done says so.
        if (standin::ReadTestNumber(kProgram, L"UnpackInstalls") != 1) {
            outcome = L"unpacked";
            return kDone;
        }
        bool ok = InstallPrinterDriver(package, failure);
        outcome = ok ? L"unpacked and installed" : L"failed: " + failure;
        return ok ? kDone : kFailed;
    }
    if (standin::ReadTestNumber(kProgram, L"SetupCancel") == 1) {
        outcome = L"cancelled";
        return kCancelled;
    }
    std::wstring uninstaller;
    bool ok = (kind == L"scan" || InstallPrinterDriver(package, failure)) &&
              PlaceUninstaller(package, uninstaller, failure) && WriteUninstallEntry(package, uninstaller, failure);
    outcome = ok ? L"installed" : L"failed: " + failure;
    return ok ? kDone : kFailed;
}

int Uninstall(const Package& package, std::wstring& outcome) {
    if (standin::ReadTestNumber(kProgram, L"UninstallCancel") == 1) {
        outcome = L"cancelled";
        return kCancelled;
    }
    std::wstring failure;
    if (package.Get(L"kind") == L"printer" && !RemovePrinterDriver(package, failure)) {
        outcome = L"failed: " + failure;
        return kFailed;
    }
    DeleteUninstallEntry(package);
    outcome = L"removed";
    return kDone;
}

bool HasSwitch(const wchar_t* commandLine, const wchar_t* name) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(commandLine, &count);
    bool found = false;
    for (int i = 1; args && i < count; ++i)
        if (lstrcmpiW(args[i], name) == 0) found = true;
    if (args) LocalFree(args);
    return found;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring self = standin::OwnPath();
    std::wstring fileName = standin::FileNameOf(self);
    const wchar_t* commandLine = GetCommandLineW();
    Package package;
    if (!package.Load(self)) {
        standin::RecordRun(kProgram, {fileName, L"none", L"failed: no package description", commandLine});
        return kFailed;
    }
    std::wstring role, outcome;
    int code = kDone;
    if (HasSwitch(commandLine, L"/uninstall")) {
        role = L"uninstall";
        code = Uninstall(package, outcome);
    } else if (!package.Get(L"program").empty() && lstrcmpiW(fileName.c_str(), package.Get(L"program").c_str()) == 0) {
        role = L"program";
        outcome = L"ran";
    } else {
        role = L"setup";
        code = Setup(package, outcome);
    }
    standin::RecordRun(kProgram, {fileName, role, outcome, commandLine});
    return code;
}
