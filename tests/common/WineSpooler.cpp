/*
 * Installs test drivers and printers by filling the spooler's structures and passing them to the
 * local machine's spooler. A driver's data file goes into the folder from DriverDirectory first,
 * then AddTestDriver registers the driver, then AddTestPrinter refers to it by name.
 * DriverDirectory and AddTestDriver need the same environment, or the file lies in another folder
 * than the driver's.
 */
#include "WineSpooler.h"

#include <winspool.h>

// One paper size, in points, with a margin of 18 on each side: 595 - 18 = 577 and 842 - 18 = 824.
const char kTestPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"VLP12.PPD\"\n*Manufacturer: \"Varnelo\"\n"
    "*Product: \"(LP-1200)\"\n*PSVersion: \"(3010.000) 0\"\n*ModelName: \"Varnelo LP-1200\"\n"
    "*NickName: \"Varnelo LP-1200\"\n*ColorDevice: False\n*DefaultResolution: 600dpi\n"
    "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

bool AddTestDriver(const wchar_t* name, const wchar_t* dataFile, const wchar_t* dependentFiles,
                   const wchar_t* environment) {
    DRIVER_INFO_3W driver = {};
    // The 9x environment's drivers are of version 0.
    driver.cVersion = environment && lstrcmpiW(environment, kEnvironment9x) == 0 ? 0 : 3;
    driver.pEnvironment = const_cast<wchar_t*>(environment);
    driver.pName = const_cast<wchar_t*>(name);
    driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    driver.pDataFile = const_cast<wchar_t*>(dataFile);
    driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    driver.pDependentFiles = const_cast<wchar_t*>(dependentFiles);
    // The level 3 must match DRIVER_INFO_3W, as 2 matches PRINTER_INFO_2W below.
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) != FALSE;
}

bool AddTestPrinter(const wchar_t* name, const wchar_t* port, const wchar_t* driver) {
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<wchar_t*>(name);
    info.pPortName = const_cast<wchar_t*>(port);
    info.pDriverName = const_cast<wchar_t*>(driver);
    info.pPrintProcessor = const_cast<wchar_t*>(L"winprint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!printer) return false;
    // This closes only the handle; the printer stays installed.
    ClosePrinter(printer);
    return true;
}

std::wstring DriverDirectory(const wchar_t* environment) {
    // Zeroed, so a failed call returns an empty string. The size passed below is in bytes, not
    // characters.
    wchar_t buffer[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, const_cast<wchar_t*>(environment), 1, reinterpret_cast<BYTE*>(buffer),
                               sizeof(buffer), &needed);
    return buffer;
}
