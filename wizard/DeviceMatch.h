// Which port device is a given printer: the web service names the drivers
// that serve a device's model, and the printer's driver is one of them.
#pragma once
#include <string>
#include <vector>

#include "NameLists.h"  // SplitDriverNames
#include "printers/PrinterInfo.h"

class CKT204PropertySheet;

enum DeviceMatchResult {
    DEVICE_NOT_FOUND = 0,
    DEVICE_FOUND = 1,
    DEVICE_SERVICE_FAILED = 2,  // the service could not be asked (the handler gave up)
};

// Asks the service for each device's driver-name list, in order, and stops at
// the first that holds the driver name exactly; port is that device's port
// ("LPT1:" or "USB"). Service errors go through the sheet's handler.
int FindPrinterDevice(CKT204PropertySheet& sheet, const PrinterList& devices, const std::wstring& driverName,
                      std::wstring& port);
