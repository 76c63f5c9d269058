#include "DeviceMatch.h"

#include <algorithm>

#include "core/ProgramSettings.h"
#include "KT204PropertySheet.h"
#include "ServiceCall.h"

int FindPrinterDevice(CKT204PropertySheet& sheet, const PrinterList& devices, const std::wstring& driverName,
                      std::wstring& port) {
    const CProgramSettings& settings = sheet.Host().WizardSettings();
    for (const CPrinterInfo* device : devices) {
        std::wstring list;
        int code = CallService(sheet, [&] {
            return sheet.m_service.GetDriverNameList(settings.m_strUserKey, device->m_strModel,
                                                     settings.m_strProgramVersion, sheet.OsKind(), list);
        });
        if (code != SVC_OK) return DEVICE_SERVICE_FAILED;
        std::vector<std::wstring> names = SplitDriverNames(list);
        if (std::find(names.begin(), names.end(), driverName) != names.end()) {
            port = device->m_strPortName;
            return DEVICE_FOUND;
        }
    }
    return DEVICE_NOT_FOUND;
}
