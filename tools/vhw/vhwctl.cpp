// Starts the virtual printer hardware in the current Wine prefix, for the demo
// and for trying the product by hand.
//   vhwctl start    install and start; writes a demo configuration first when
//                   none exists (a printer on LPT1, one USB printer, a hub)
//   vhwctl status   exit code 0 when the devices answer
//   vhwctl stop     stop and remove the service
//   vhwctl printers plants the demo computer's printers in the spooler: two
//                   of the maker (their devices are the demo configuration's;
//                   the LP-1200 on the wrong port and offline) and one of
//                   another vendor
//   vhwctl printer NAME PORT
//                   after printers: one more printer on the demo driver, on a
//                   port given by its name (the spooler takes it as it is)
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "VhwLoader.h"
#include "tests/common/WineSpooler.h"

namespace {

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

bool HasConfiguration() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, vhw::kConfigKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void WriteDemoConfiguration() {
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LP-1200;CLS:PRINTER;"));
    vhw::UsbPrinter usb;
    usb.interfaceRow = 0;
    usb.hardwareId = L"USB\\VID_04E8&PID_3260";
    usb.instanceId = L"KT204DEMO0";
    usb.portNumber = 1;
    usb.reply = vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LC-3400MF;CLS:PRINTER;");
    vhw::SetUsbPrinters({usb});
    vhw::UsbPort printer{1, 0x04E8, 0x3260};
    vhw::UsbPort hub{1, 0x05E3, 0x0608, 1};
    vhw::UsbPort mouse{1, 0x046D, 0xC077};
    vhw::SetUsbTopology({0}, {{printer, hub}, {mouse}});
}

bool PlantDemoPrinters() {
    wchar_t folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed))
        return false;
    std::wstring ppd = std::wstring(folder) + L"\\KTDEMO.PPD";
    HANDLE file = CreateFileW(ppd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, kTestPpd, static_cast<DWORD>(strlen(kTestPpd)), &written, nullptr);
    CloseHandle(file);
    if (!ok) return false;
    struct {
        const wchar_t* name;
        const wchar_t* port;
    } printers[] = {
        {L"Varnelo LP-1200 Series", L"LPT2:"},  // the wrong port: its device answers on LPT1:
        {L"Varnelo LC-3400MF Series", L"COM1:"},
        {L"HP LaserJet 1020", L"FILE:"},
    };
    for (const auto& printer : printers) {
        if (!AddTestDriver(printer.name, L"KTDEMO.PPD") && GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
            return false;
        if (!AddTestPrinter(printer.name, printer.port, printer.name) && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
            return false;
    }
    // The LP-1200 is also set to work offline.
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<wchar_t*>(L"Varnelo LP-1200 Series"), &printer, &access)) return false;
    DWORD size = 0;
    GetPrinterW(printer, 2, nullptr, 0, &size);
    std::string record(size, '\0');
    bool offline = false;
    if (size && GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(record.data()), size, &size)) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
        info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
        info->pSecurityDescriptor = nullptr;
        offline = SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(info), 0) != FALSE;
    }
    ClosePrinter(printer);
    return offline;
}

// A printer on the demo driver (planted by PlantDemoPrinters) named as its
// driver, so the search asks the service about the name.
bool AddPlantedPrinter(const wchar_t* name, const wchar_t* port) {
    if (!AddTestDriver(name, L"KTDEMO.PPD") && GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) return false;
    return AddTestPrinter(name, port, name) || GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"status";
    if (command == L"start") {
        if (!HasConfiguration()) WriteDemoConfiguration();
        std::wstring error;
        if (!vhw::InstallAndStart(ProgramFolder(), 60000, error)) {
            std::fwprintf(stderr, L"vhwctl: %ls\n", error.c_str());
            return 1;
        }
        std::wprintf(L"virtual hardware up\n");
        return 0;
    }
    if (command == L"stop") return vhw::RemoveService(vhw::kServiceName, 10000) ? 0 : 1;
    if (command == L"printers") {
        if (PlantDemoPrinters()) return 0;
        std::fwprintf(stderr, L"vhwctl: the demo printers could not be planted (error %lu)\n", GetLastError());
        return 1;
    }
    if (command == L"printer" && argc == 4) {
        if (AddPlantedPrinter(argv[2], argv[3])) return 0;
        std::fwprintf(stderr, L"vhwctl: the printer could not be planted (error %lu)\n", GetLastError());
        return 1;
    }
    if (command == L"status") return vhw::IsUp() ? 0 : 1;
    std::fwprintf(stderr, L"usage: vhwctl start|stop|status|printers|printer NAME PORT\n");
    return 2;
}
