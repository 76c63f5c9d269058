#include "DeviceMatch.h"

#include <algorithm>

#include "core/ProgramSettings.h"
#include "KT204PropertySheet.h"
#include "SupportCall.h"

int FindPrinterDevice(CKT204PropertySheet& sheet, const PrinterList& devices, const std::wstring& driverName,
                      std::wstring& port) {
    const CProgramSettings& settings = sheet.Host().WizardSettings();
    bool answered = false;
    for (const CPrinterInfo* device : devices) {
        std::wstring list;
        SupportOutcome asked = AskSupport(sheet, nullptr, [&] {
            return sheet.m_service.GetDriverNameList(settings.m_strUserKey, device->m_strModel,
                                                     settings.m_strProgramVersion, sheet.OsKind(), list);
        });
        if (asked == SUPPORT_GAVE_UP) return DEVICE_SERVICE_FAILED;
        // Offline, a device whose answer is not remembered is not known to be the printer.
        if (asked == SUPPORT_NOT_REMEMBERED) continue;
        answered = true;
        std::vector<std::wstring> names = SplitDriverNames(list);
        if (std::find(names.begin(), names.end(), driverName) != names.end()) {
            port = device->m_strPortName;
            return DEVICE_FOUND;
        }
    }
    // Offline with nothing remembered for any device: as if never asked.
    if (!answered && !devices.empty() && sheet.m_offline.Replaying()) return DEVICE_SERVICE_FAILED;
    return DEVICE_NOT_FOUND;
}
