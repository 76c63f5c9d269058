// Starts the virtual printer hardware in the current Wine prefix, for the demo
// and for trying the product by hand.
//   vhwctl start    install and start; writes a demo configuration first when
//                   none exists (a printer on LPT1, one USB printer, a hub)
//   vhwctl status   exit code 0 when the devices answer
//   vhwctl stop     stop and remove the service
#include <cstdio>
#include <string>

#include "VhwLoader.h"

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
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:KT-2040 Demo;CLS:PRINTER;"));
    vhw::UsbPrinter usb;
    usb.interfaceRow = 0;
    usb.hardwareId = L"USB\\VID_04E8&PID_3260";
    usb.instanceId = L"KT204DEMO0";
    usb.portNumber = 1;
    usb.reply = vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:KT-3260 Demo;CLS:PRINTER;");
    vhw::SetUsbPrinters({usb});
    vhw::UsbPort printer{1, 0x04E8, 0x3260};
    vhw::UsbPort hub{1, 0x05E3, 0x0608, 1};
    vhw::UsbPort mouse{1, 0x046D, 0xC077};
    vhw::SetUsbTopology({0}, {{printer, hub}, {mouse}});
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
    if (command == L"status") return vhw::IsUp() ? 0 : 1;
    std::fwprintf(stderr, L"usage: vhwctl start|stop|status\n");
    return 2;
}
