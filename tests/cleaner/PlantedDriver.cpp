/*
 * Plants a driver together with bystanders in the spooler, the registry and the file system, and
 * reports how far a removal got. Plant fills the folder members first, because Inspect and CleanUp
 * build their paths from them. Inspect reads the live system into a list of facts, each with its
 * present state and the state expected after a removal, and the reporting methods are filters over
 * that list. The same names are written out in the catalog text, in Plant, in Inspect and in
 * CleanUp, so a planted item has to be added or renamed in all of them together.
 */
#include "PlantedDriver.h"
#include "tests/common/WineSpooler.h"

#include <windows.h>
#include <winspool.h>

#include "CleanerTestSupport.h"
#include "printers/SpoolerApi.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"

// PlantedCatalogText spells these entry names out again, both as values under [PrinterLists] and
// as section headings; they have to stay equal character for character.
const wchar_t kPlantedEntry[] = L"LASER 100";
const wchar_t kFaultyEntry[] = L"BROKEN 200";
const wchar_t kWin98Entry[] = L"퀸다 INK-300";
// Equals DRIVER_NAME and UNINSTALL_KEY in the catalog text, and Plant also uses it as the name of
// a Run value.
const wchar_t kPlantedDriverName[] = L"Varnelo LP-1200 Series";

namespace {

// The bystander driver. The two other catalog entries carry it as their DRIVER_NAME, so a removal
// that acted on one of them would show up in Damage.
const wchar_t kKeepDriver[] = L"Varnelo Keep Driver";
const wchar_t kPrinterA[] = L"LP-1200 A";
const wchar_t kPrinterB[] = L"LP-1200 B";
const wchar_t kKeepPrinter[] = L"Keep Printer";

const wchar_t kMonitors[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
const wchar_t kInstalledFiles[] = L"SYSTEM\\CurrentControlSet\\Control\\InstalledFiles";
const wchar_t kUsbEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\USB";
// The last part is the entry's PNP_ID, and the last two parts together are its CHKSUM_ID.
const wchar_t kLptEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM\\VARNELOLP-1200C4A1";
const wchar_t kUsbPrintEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\VARNELOLP-1200C4A1";
const wchar_t kRun[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kSetup[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
// Read under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, unlike the keys above, which are used
// under HKEY_LOCAL_MACHINE.
const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

const wchar_t kFolderName[] = L"퀸다 LP-1200";
const wchar_t kKeepFolderName[] = L"퀸다 Keep";
// ICON_NAME from the catalog text plus the shortcut extension, which the catalog leaves out.
const wchar_t kIconFile[] = L"LP-1200 설명서.LNK";

// Print processors are registered per printer environment, so the key can't be a constant like the
// others.
std::wstring PrintProcessorsKey() {
    return std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") + CurrentPrinterEnvironment() +
           L"\\Print Processors";
}

// Turns the "(missing)" that stands for an absent value into an empty string, so that callers can
// test with empty() instead of building a path on that word. A folder that was found gets a
// trailing backslash, and file names can be appended directly.
std::wstring ShellFolder(HKEY root, const wchar_t* value) {
    std::wstring folder = regtools::GetString(root, kShellFolders, value);
    return folder == L"(missing)" ? L"" : folder + L"\\";
}

// Opening the printer is the test, so any failure to open counts as absent. The handle has to be
// closed again, even though nothing is done with it.
bool PrinterExists(const wchar_t* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
}

// Compares names without regard to case. A failed enumeration answers false, the same as a driver
// that is not there.
bool DriverExists(const wchar_t* name) {
    DWORD needed = 0, count = 0;
    // This call has no buffer and is expected to fail when drivers exist; it is made for the size
    // it leaves in needed.
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    // At least one byte, so that data() is a real pointer even when there are no drivers and
    // needed is 0.
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
    // The pName pointers lead into this same buffer, so it has to outlive the loop.
    auto* drivers = reinterpret_cast<DRIVER_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (drivers[i].pName && lstrcmpiW(drivers[i].pName, name) == 0) return true;
    return false;
}

// Does nothing for a printer that can't be opened, which lets CleanUp run after a removal has
// already deleted it.
void DeletePrinterByName(const wchar_t* name) {
    HANDLE printer = nullptr;
    // Deleting needs administrative access to the printer, which an open with null defaults, as in
    // PrinterExists, does not ask for.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &printer, &defaults)) return;
    DeletePrinter(printer);
    ClosePrinter(printer);
}

void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    regtools::SetString(root, key.c_str(), name, value);
}

void SetNumber(const std::wstring& key, const wchar_t* name, DWORD value) {
    regtools::SetNumber(HKEY_LOCAL_MACHINE, key.c_str(), name, value);
}

// Gives the form the expected states are written in: 0x400 becomes "0x400" and 0 becomes "0x0".
// The longest result, "0x" and eight digits with the terminator, takes 11 of the 16 characters.
std::wstring Hex(DWORD value) {
    wchar_t text[16];
    swprintf(text, 16, L"0x%lX", static_cast<unsigned long>(value));
    return text;
}

// One inspected fact: its state now and the state a removal must leave.
struct Fact {
    // Also the label in the reports, hence a full path, or a key and value name, rather than a
    // short title.
    std::wstring name;
    // Kept as text, so that files, keys, numbers and device counts can all be compared and printed
    // in one way.
    std::wstring state;
    bool entryNamesIt;   // the entry names it: a removal deletes (or marks) it
    std::wstring after;  // the state after a removal
};

}  // namespace

// Three entries for three outcomes: the first is complete, BROKEN 200 is faulty through its empty
// PNP_ID, and the last has SUPPORT_OS=16, which is 0x10, for Windows 98 alone. Numbers are written
// in decimal: 0x1111111 is 16777216 + 1118481 = 17895697.
std::wstring PlantedCatalogText() {
    // The byte-order mark has to be the very first character; WriteCatalog adds none of its own.
    return std::wstring(L"\xFEFF") +
           L"[PrinterLists]\r\n"
           L"count=3\r\n"
           L"0=LASER 100\r\n"
           L"1=BROKEN 200\r\n"
           L"2=퀸다 INK-300\r\n"
           L"\r\n"
           L"[LASER 100]\r\n"
           L"SUPPORT_OS=17895697\r\n"  // 0x1111111: every system
           L"DRIVER_NAME=Varnelo LP-1200 Series\r\n"
           L"PNP_ID=VARNELOLP-1200C4A1\r\n"
           L"CHKSUM_ID=LPTENUM\\VARNELOLP-1200C4A1\r\n"
           L"PREFIX_NAME=VLP12\r\n"
           L"PRINT_PROCESSOR=VLP12PP\r\n"
           L"LANGUAGE_MONITOR=VLP12LM,VLP12 Port\r\n"
           L"INF_FILE=VLP12.INF, VLP12U.INF\r\n"
           L"VID_PID=VID_2C5A&PID_1200, VID_2C5A&PID_1201\r\n"
           L"UNINSTALL_KEY=Varnelo LP-1200 Series\r\n"
           L"FOLDER_NAME=퀸다 LP-1200\r\n"
           L"ICON_NAME=LP-1200 설명서\r\n"
           L"RUN_ITEMS=VLP12Mon,VLP12Tray\r\n"
           L"PORT_TYPE=2\r\n"
           L"USB_CLASS={4D36E979-E325-11CE-BFC1-08002BE10318}\\0099\r\n"
           L"\r\n"
           L"[BROKEN 200]\r\n"
           L"SUPPORT_OS=17895697\r\n"
           L"DRIVER_NAME=Varnelo Keep Driver\r\n"
           L"PNP_ID=\r\n"
           L"CHKSUM_ID=LPTENUM\\VARNELOKEEP\r\n"
           L"PREFIX_NAME=KEEP\r\n"
           L"\r\n"
           L"[퀸다 INK-300]\r\n"
           L"SUPPORT_OS=16\r\n"
           L"DRIVER_NAME=Varnelo Keep Driver\r\n"
           L"PNP_ID=VARNELOKEEP\r\n"
           L"CHKSUM_ID=LPTENUM\\VARNELOKEEP\r\n"
           L"PREFIX_NAME=KEEP\r\n";
}

// Writes the string's memory as it stands, two bytes for each wchar_t on Windows, which gives
// UTF-16 little-endian with the mark as FF FE. The size comes from the string, so no terminator is
// written.
bool WriteCatalog(const std::wstring& path) {
    std::wstring text = PlantedCatalogText();
    return WriteBytes(path, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
}

// Covers tests that end early. After an explicit CleanUp the flag is false and nothing is done
// twice.
CPlantedDriver::~CPlantedDriver() {
    if (m_bPlanted) CleanUp();
}

bool CPlantedDriver::Plant(std::wstring& error) {
    // Set before anything is made, so that a Plant that fails halfway is still cleared away by the
    // destructor.
    m_bPlanted = true;
    m_strDriverDir = DriverFolder();
    m_strInfDir = WindowsFolder() + L"\\Inf\\";
    m_strSourceDir = TempFolder(L"src");
    // These four may come back empty when the shell folder is not registered; the loops at the end
    // of Plant check that before they use them.
    m_strProgramsDir = ShellFolder(HKEY_CURRENT_USER, L"Programs");
    m_strDesktopDir = ShellFolder(HKEY_CURRENT_USER, L"Desktop");
    m_strCommonProgramsDir = ShellFolder(HKEY_LOCAL_MACHINE, L"Common Programs");
    m_strCommonDesktopDir = ShellFolder(HKEY_LOCAL_MACHINE, L"Common Desktop");
    // Adds the last error code to the reason and returns false, so a failed step can be left with
    // a single return statement.
    auto fail = [&](const std::wstring& what) {
        error = what + L" (error " + std::to_wstring(GetLastError()) + L")";
        return false;
    };

    // The driver, staged in the driver folder: the spooler copies its files
    // into the version-3 folder.
    const std::wstring d = m_strDriverDir;
    for (const wchar_t* file : {L"VLP12.PPD", L"KEEP.PPD"})
        if (!WriteBytes(d + file, kTestPpd)) return fail(L"staging " + std::wstring(file));
    // ABCRES.DLL lacks the VLP12 prefix but has to go with the driver, while UNIDRV.DLL has to
    // stay although the driver lists it. Together they show whether a removal goes by more than
    // the file name's prefix.
    for (const wchar_t* file : {L"VLP12RES.DLL", L"ABCRES.DLL", L"UNIDRV.DLL"})
        if (!WriteBytes(d + file, "MZ driver part")) return fail(L"staging " + std::wstring(file));
    // The dependent files form a double-null-terminated list: the last \0 written here ends the
    // last name and the literal's own terminator ends the list.
    if (!AddTestDriver(kPlantedDriverName, L"VLP12.PPD", L"VLP12RES.DLL\0ABCRES.DLL\0UNIDRV.DLL\0"))
        return fail(L"AddPrinterDriver");
    if (!AddTestDriver(kKeepDriver, L"KEEP.PPD", nullptr)) return fail(L"AddPrinterDriver (keep)");
    // The staged copies have done their work once both drivers are added. They have to go here,
    // because CleanUp looks for driver files in the 3 and 2 subfolders and not in this folder
    // itself.
    for (const wchar_t* file : {L"VLP12.PPD", L"KEEP.PPD", L"VLP12RES.DLL", L"ABCRES.DLL", L"UNIDRV.DLL"})
        DeleteFileW((d + file).c_str());
    if (!FileExists(d + L"3\\VLP12RES.DLL")) return fail(L"the spooler did not copy the driver files");
    // The result is ignored because the folder may exist already; if it could not be made, the
    // write below fails and reports it.
    CreateDirectoryW((d + L"2").c_str(), nullptr);
    if (!WriteBytes(d + L"2\\VLP12OLD.DLL", "MZ old")) return fail(L"version-2 file");
    // Printers come after the drivers, since the spooler accepts a printer only with a driver it
    // knows. Two printers share the planted driver, so a removal that stops after the first one is
    // noticed.
    if (!AddTestPrinter(kPrinterA, L"LPT1:", kPlantedDriverName)) return fail(L"AddPrinter A");
    if (!AddTestPrinter(kPrinterB, L"FILE:", kPlantedDriverName)) return fail(L"AddPrinter B");
    if (!AddTestPrinter(kKeepPrinter, L"LPT2:", kKeepDriver)) return fail(L"AddPrinter keep");

    // The installation source.
    SetText(HKEY_LOCAL_MACHINE, kSetup, L"SourcePath", m_strSourceDir);
    // These writes are not checked here: a missing VLP12SRC.DLL appears in NotPlanted and a
    // missing KEEPSRC.DLL in Damage.
    WriteBytes(m_strSourceDir + L"VLP12SRC.DLL", "MZ source");
    WriteBytes(m_strSourceDir + L"KEEPSRC.DLL", "MZ source");

    // Monitors and the print processor.
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kMonitors) + L"\\VLP12LM", L"Driver", L"VLP12LM.DLL");
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kMonitors) + L"\\VLP12 Port", L"Driver", L"VLP12PM.DLL");
    // Gives the monitor key a child. RegDeleteKey refuses a key with subkeys on NT systems, so
    // this key goes only if the removal works through the tree.
    MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kMonitors) + L"\\VLP12 Port\\Ports");
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kMonitors) + L"\\Keep Monitor", L"Driver", L"KEEPMON.DLL");
    SetText(HKEY_LOCAL_MACHINE, PrintProcessorsKey() + L"\\VLP12PP", L"Driver", L"VLP12PP.DLL");

    // INF files, their precompiled copies and their installed-file values.
    const std::wstring inf = m_strInfDir;
    const std::string lpt = "LPTENUM\\VARNELOLP-1200C4A1";
    // Each OEM file is a separate case. OEM12 names the planted parallel ID, OEM13 names a foreign
    // ID first and a planted one second, so a search that stops at the first ID would miss it, and
    // OEM14 names a foreign ID alone and must stay. NTPRINT.INF must stay even though it contains
    // the planted ID.
    bool written =
        WriteBytes(inf + L"VLP12.INF", InfText({"USBPRINT\\VARNELOLP-1200C4A1"})) &&
        WriteBytes(inf + L"VLP12.PNF", "PNF") && WriteBytes(inf + L"VLP12U.INF", InfText({"USB\\VID_2C5A&PID_1200"})) &&
        WriteBytes(inf + L"OEM12.INF", InfText({lpt})) && WriteBytes(inf + L"OEM12.PNF", "PNF") &&
        WriteBytes(inf + L"OEM13.INF", InfText({"USB\\VID_1111&PID_2222", "USB\\VID_2C5A&PID_1201"})) &&
        WriteBytes(inf + L"OEM13.PNF", "PNF") && WriteBytes(inf + L"OEM14.INF", InfText({"USB\\VID_1111&PID_2222"})) &&
        WriteBytes(inf + L"OEM14.PNF", "PNF") && WriteBytes(inf + L"NTPRINT.INF", InfText({lpt})) &&
        WriteBytes(inf + L"NTPRINT.PNF", "PNF");
    if (!written) return fail(L"INF files");
    // The value names are full paths, not bare file names. OEM14.INF is the bystander among them.
    for (const wchar_t* name : {L"VLP12.INF", L"VLP12U.INF", L"OEM14.INF"})
        SetText(HKEY_LOCAL_MACHINE, kInstalledFiles, (inf + name).c_str(), L"1");

    // Device entries: USB devices of both IDs with instance keys, parallel
    // and USB printer instances, devices of the Other devices class.
    for (const wchar_t* id :
         {L"VID_2C5A&PID_1200\\5&1A2B&0&1", L"VID_2C5A&PID_1201\\5&1A2B&0&2", L"VID_1111&PID_2222\\5&1A2B&0&3"})
        SetNumber(std::wstring(kUsbEnum) + L"\\" + id, L"ConfigFlags", 0);
    // Three parallel instances for three rules: flags of 0 must become 0x400, flags of 0x40 must
    // stay as they are, and an instance without ConfigFlags must not be given any.
    SetNumber(std::wstring(kLptEnum) + L"\\LPT1.0", L"ConfigFlags", 0);
    SetNumber(std::wstring(kLptEnum) + L"\\LPT2.0", L"ConfigFlags", 0x40);
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kLptEnum) + L"\\LPT3.0", L"DeviceDesc", L"no flags");
    SetNumber(std::wstring(kUsbPrintEnum) + L"\\7&2B&0&USB001", L"ConfigFlags", 0);
    for (const wchar_t* id :
         {L"USB\\VID_2C5A&PID_1200&REV_0100", L"USB\\VID_2C5A&PID_1201&REV_0100", L"USB\\VID_1111&PID_2222&REV_0100"})
        if (!CreateOtherDevice(id)) return fail(L"Other device " + std::wstring(id));

    // Start-up values, the Uninstall entry, menu folders and shortcuts.
    for (const wchar_t* name : {kPlantedDriverName, L"VLP12Mon", L"VLP12Tray", L"KeepMe"})
        SetText(HKEY_LOCAL_MACHINE, kRun, name, L"C:\\Program Files\\Varnelo\\tray.exe");
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kUninstall) + L"\\" + kPlantedDriverName, L"DisplayName",
            kPlantedDriverName);
    // A child key again, so that the Uninstall entry can't be removed by deleting a single level.
    MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kUninstall) + L"\\" + kPlantedDriverName + L"\\Details");
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kUninstall) + L"\\KeepMe", L"DisplayName", L"Keep me");
    for (const std::wstring& programs : {m_strProgramsDir, m_strCommonProgramsDir}) {
        // Checked before the name is appended, because an empty folder would turn the path into
        // one relative to the current directory.
        if (programs.empty()) return fail(L"no Programs folder");
        // A folder that already exists makes this call fail harmlessly; the writes below decide
        // whether the folder can be used. The files also make the folders non-empty, so a plain
        // RemoveDirectory would not be enough to delete them.
        CreateDirectoryW((programs + kFolderName).c_str(), nullptr);
        CreateDirectoryW((programs + kKeepFolderName).c_str(), nullptr);
        if (!WriteBytes(programs + kFolderName + L"\\설명서.txt", "readme") ||
            !WriteBytes(programs + kKeepFolderName + L"\\keep.txt", "keep"))
            return fail(L"menu folders");
    }
    for (const std::wstring& desktop : {m_strDesktopDir, m_strCommonDesktopDir}) {
        // The empty test stands first, so no shortcut is written to a relative path.
        if (desktop.empty() || !WriteBytes(desktop + kIconFile, "shortcut") ||
            !WriteBytes(desktop + L"Keep.LNK", "shortcut"))
            return fail(L"desktop shortcuts");
    }
    return true;
}

namespace {

// Reads everything afresh on each call and changes nothing. The order of the facts is fixed by the
// code, which is what lets two Snapshot texts be compared. With named true the expected end state
// is "missing"; with false it is the state Plant left, so UNIDRV.DLL, for example, is expected to
// remain "file".
std::vector<Fact> Inspect(const CPlantedDriver& p) {
    std::vector<Fact> facts;
    auto file = [&](const std::wstring& path, bool named) {
        facts.push_back({path, FileExists(path) ? L"file" : L"missing", named, named ? L"missing" : L"file"});
    };
    auto folder = [&](const std::wstring& path, bool named) {
        facts.push_back({path, FolderExists(path) ? L"folder" : L"missing", named, named ? L"missing" : L"folder"});
    };
    auto key = [&](const std::wstring& path, bool named) {
        facts.push_back({L"HKLM\\" + path, KeyExists(HKEY_LOCAL_MACHINE, path) ? L"key" : L"missing", named,
                         named ? L"missing" : L"key"});
    };
    auto value = [&](const std::wstring& path, const wchar_t* name, bool named) {
        facts.push_back({L"HKLM\\" + path + L" : " + name,
                         ValueExists(HKEY_LOCAL_MACHINE, path, name) ? L"value" : L"missing", named,
                         named ? L"missing" : L"value"});
    };
    // Takes the end state from the caller, since a number may have to change rather than vanish.
    // GetNumber's 0xFFFFFFFF is read as a missing value, so a stored value of that size would look
    // the same.
    auto number = [&](const std::wstring& path, const wchar_t* name, bool named, const std::wstring& after) {
        DWORD n = regtools::GetNumber(HKEY_LOCAL_MACHINE, path.c_str(), name);
        facts.push_back({L"HKLM\\" + path + L" : " + name, n == 0xFFFFFFFF ? L"missing" : Hex(n), named, after});
    };
    auto printer = [&](const wchar_t* name, bool named) {
        facts.push_back({std::wstring(L"printer ") + name, PrinterExists(name) ? L"printer" : L"missing", named,
                         named ? L"missing" : L"printer"});
    };
    auto driver = [&](const wchar_t* name, bool named) {
        facts.push_back({std::wstring(L"driver ") + name, DriverExists(name) ? L"driver" : L"missing", named,
                         named ? L"missing" : L"driver"});
    };
    // The texts are compared as strings, so "1 devices" has to keep its plural to match what the
    // count produces. A second copy of the bystander device would also count as damage.
    auto device = [&](const wchar_t* id, bool named) {
        facts.push_back({std::wstring(L"Other device ") + id, std::to_wstring(CountOtherDevices(id)) + L" devices",
                         named, named ? L"0 devices" : L"1 devices"});
    };

    printer(kPrinterA, true);
    printer(kPrinterB, true);
    printer(kKeepPrinter, false);
    driver(kPlantedDriverName, true);
    driver(kKeepDriver, false);
    const std::wstring d3 = p.m_strDriverDir + L"3\\";
    for (const wchar_t* f : {L"VLP12.PPD", L"VLP12RES.DLL", L"ABCRES.DLL"}) file(d3 + f, true);
    // A file of the planted driver that is still listed as kept, so its loss shows in Damage and
    // not as a success.
    file(d3 + L"UNIDRV.DLL", false);
    file(d3 + L"KEEP.PPD", false);
    file(p.m_strDriverDir + L"2\\VLP12OLD.DLL", true);
    file(p.m_strSourceDir + L"VLP12SRC.DLL", true);
    file(p.m_strSourceDir + L"KEEPSRC.DLL", false);

    key(std::wstring(kMonitors) + L"\\VLP12LM", true);
    key(std::wstring(kMonitors) + L"\\VLP12 Port", true);
    key(std::wstring(kMonitors) + L"\\Keep Monitor", false);
    key(PrintProcessorsKey() + L"\\VLP12PP", true);

    const std::wstring inf = p.m_strInfDir;
    for (const wchar_t* f :
         {L"VLP12.INF", L"VLP12.PNF", L"VLP12U.INF", L"OEM12.INF", L"OEM12.PNF", L"OEM13.INF", L"OEM13.PNF"})
        file(inf + f, true);
    for (const wchar_t* f : {L"OEM14.INF", L"OEM14.PNF", L"NTPRINT.INF", L"NTPRINT.PNF"}) file(inf + f, false);
    value(kInstalledFiles, (inf + L"VLP12.INF").c_str(), true);
    value(kInstalledFiles, (inf + L"VLP12U.INF").c_str(), true);
    value(kInstalledFiles, (inf + L"OEM14.INF").c_str(), false);

    // Checks the device key above the instance key that Plant wrote, so removing the instance
    // alone still leaves a leftover.
    key(std::wstring(kUsbEnum) + L"\\VID_2C5A&PID_1200", true);
    key(std::wstring(kUsbEnum) + L"\\VID_2C5A&PID_1201", true);
    key(std::wstring(kUsbEnum) + L"\\VID_1111&PID_2222", false);
    // These IDs leave out the &REV_0100 that the devices were created with.
    device(L"USB\\VID_2C5A&PID_1200", true);
    device(L"USB\\VID_2C5A&PID_1201", true);
    device(L"USB\\VID_1111&PID_2222", false);
    // Parallel and USB printer instances stay, marked for reinstallation.
    number(std::wstring(kLptEnum) + L"\\LPT1.0", L"ConfigFlags", true, L"0x400");
    // LPT2.0 and LPT3.0 lie under the planted device's key but count as bystanders here, so a
    // changed flag is reported by Damage.
    number(std::wstring(kLptEnum) + L"\\LPT2.0", L"ConfigFlags", false, L"0x40");
    number(std::wstring(kLptEnum) + L"\\LPT3.0", L"ConfigFlags", false, L"missing");
    number(std::wstring(kUsbPrintEnum) + L"\\7&2B&0&USB001", L"ConfigFlags", true, L"0x400");

    for (const wchar_t* name : {kPlantedDriverName, L"VLP12Mon", L"VLP12Tray"}) value(kRun, name, true);
    value(kRun, L"KeepMe", false);
    key(std::wstring(kUninstall) + L"\\" + kPlantedDriverName, true);
    key(std::wstring(kUninstall) + L"\\KeepMe", false);
    for (const std::wstring& programs : {p.m_strProgramsDir, p.m_strCommonProgramsDir}) {
        folder(programs + kFolderName, true);
        folder(programs + kKeepFolderName, false);
    }
    for (const std::wstring& desktop : {p.m_strDesktopDir, p.m_strCommonDesktopDir}) {
        file(desktop + kIconFile, true);
        file(desktop + L"Keep.LNK", false);
    }
    return facts;
}

}  // namespace

// Reports named facts that have not reached their end state. LPT1.0 still at 0x0 is listed
// although its key is meant to stay, because the expected value is 0x400.
std::vector<std::wstring> CPlantedDriver::Leftovers() const {
    std::vector<std::wstring> left;
    for (const Fact& f : Inspect(*this))
        if (f.entryNamesIt && f.state != f.after) left.push_back(f.name + L" = " + f.state);
    return left;
}

// The mirror image of Leftovers: a named fact already in its end state can't prove that a removal
// did anything. Meant to be asked before the removal, since afterwards success itself fills this
// list.
std::vector<std::wstring> CPlantedDriver::NotPlanted() const {
    std::vector<std::wstring> missing;
    for (const Fact& f : Inspect(*this))
        if (f.entryNamesIt && f.state == f.after) missing.push_back(f.name + L" = " + f.state);
    return missing;
}

// Gives the expected state as well, because a bystander may be changed rather than gone, such as
// LPT2.0 with flags other than 0x40.
std::vector<std::wstring> CPlantedDriver::Damage() const {
    std::vector<std::wstring> damage;
    for (const Fact& f : Inspect(*this))
        if (!f.entryNamesIt && f.state != f.after)
            damage.push_back(f.name + L" = " + f.state + L" (expected: " + f.after + L")");
    return damage;
}

// Includes named facts and bystanders alike, and the full paths, so texts are comparable only
// between runs that use the same folders.
std::wstring CPlantedDriver::Snapshot() const {
    std::wstring text;
    for (const Fact& f : Inspect(*this)) text += f.name + L" = " + f.state + L"\n";
    return text;
}

// Goes by its own lists and not by what Plant managed to create, and ignores failures, so it works
// after a half-finished Plant as well as after a removal.
void CPlantedDriver::CleanUp() {
    for (const wchar_t* name : {kPrinterA, kPrinterB, kKeepPrinter}) DeletePrinterByName(name);
    // Has to follow the printers, since the spooler refuses to delete a driver that a printer
    // still uses.
    for (const wchar_t* name : {kPlantedDriverName, kKeepDriver})
        DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(name));
    const std::wstring d3 = m_strDriverDir + L"3\\";
    // DeletePrinterDriver removes the registration but leaves the files, so they are deleted by
    // name once the driver no longer holds them.
    for (const wchar_t* f : {L"VLP12.PPD", L"VLP12RES.DLL", L"ABCRES.DLL", L"UNIDRV.DLL", L"KEEP.PPD"})
        DeleteFileW((d3 + f).c_str());
    DeleteFileW((m_strDriverDir + L"2\\VLP12OLD.DLL").c_str());
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, kSetup, L"SourcePath");
    // The path is empty until Plant has set it; the test keeps an empty path away from the
    // recursive delete.
    if (!m_strSourceDir.empty()) DeleteFolderTree(m_strSourceDir);
    for (const wchar_t* name : {L"VLP12LM", L"VLP12 Port", L"Keep Monitor"})
        ForceDeleteTree(HKEY_LOCAL_MACHINE, std::wstring(kMonitors) + L"\\" + name);
    ForceDeleteTree(HKEY_LOCAL_MACHINE, PrintProcessorsKey() + L"\\VLP12PP");
    for (const wchar_t* f : {L"VLP12.INF", L"VLP12.PNF", L"VLP12U.INF", L"OEM12.INF", L"OEM12.PNF", L"OEM13.INF",
                             L"OEM13.PNF", L"OEM14.INF", L"OEM14.PNF", L"NTPRINT.INF", L"NTPRINT.PNF"})
        DeleteFileW((m_strInfDir + f).c_str());
    for (const wchar_t* name : {L"VLP12.INF", L"VLP12U.INF", L"OEM14.INF"})
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, kInstalledFiles, (m_strInfDir + name).c_str());
    // Deletes from the device key down, which takes the instance keys along.
    for (const wchar_t* id : {L"VID_2C5A&PID_1200", L"VID_2C5A&PID_1201", L"VID_1111&PID_2222"})
        ForceDeleteTree(HKEY_LOCAL_MACHINE, std::wstring(kUsbEnum) + L"\\" + id);
    ForceDeleteTree(HKEY_LOCAL_MACHINE, kLptEnum);
    ForceDeleteTree(HKEY_LOCAL_MACHINE, kUsbPrintEnum);
    // The enumerator keys themselves go when nothing else is below them.
    for (const wchar_t* parent :
         {L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM", L"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT"})
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, parent);
    for (int round = 0; round < 3; ++round)
        for (const wchar_t* id : {L"VID_2C5A&PID_1200", L"VID_2C5A&PID_1201", L"VID_1111&PID_2222"})
            RemoveOtherDevices(id);
    for (const wchar_t* name : {kPlantedDriverName, L"VLP12Mon", L"VLP12Tray", L"KeepMe"})
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, kRun, name);
    ForceDeleteTree(HKEY_LOCAL_MACHINE, std::wstring(kUninstall) + L"\\" + kPlantedDriverName);
    ForceDeleteTree(HKEY_LOCAL_MACHINE, std::wstring(kUninstall) + L"\\KeepMe");
    for (const std::wstring& programs : {m_strProgramsDir, m_strCommonProgramsDir}) {
        // Without this the recursive delete would be given a bare folder name and would work in
        // the current directory.
        if (programs.empty()) continue;
        DeleteFolderTree(programs + kFolderName);
        DeleteFolderTree(programs + kKeepFolderName);
    }
    for (const std::wstring& desktop : {m_strDesktopDir, m_strCommonDesktopDir}) {
        // Same reason as for the menu folders: an empty desktop path would leave a relative file
        // name.
        if (desktop.empty()) continue;
        DeleteFileW((desktop + kIconFile).c_str());
        DeleteFileW((desktop + L"Keep.LNK").c_str());
    }
    // Cleared last, after which the destructor has nothing left to do.
    m_bPlanted = false;
}
