// The printer record and lists of records owned by the list.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// What a record stands for (m_nKind).
enum PrinterKind {
    PRINTER_KIND_PORT_DEVICE = 1,  // a device found on a port, no spooler printer behind it
    PRINTER_KIND_DRIVER = 2,       // an installed driver with no printer
    PRINTER_KIND_INSTALLED = 3,    // a printer installed in the spooler
};

// How the printer is reached (m_nNetworkKind).
enum NetworkKind {
    NETKIND_LOCAL = 1,
    NETKIND_NETWORK = 2,
    NETKIND_MONITORED = 3,  // a network printer on a port of a recognised network port monitor
};

// Whether the maker's web service supports the model (m_nSupport).
enum PrinterSupport {
    SUPPORT_OTHER_VENDOR = 0,
    SUPPORT_SUPPORTED = 1,
    SUPPORT_UNDECIDED = 2,
};

class CPrinterInfo {
public:
    virtual ~CPrinterInfo() = default;

    // 1 or 0: a printer reached over the network.
    int IsNetworkPrinter() const;
    // The driver name; for a port device without one, the model.
    std::wstring GetDriverOrModel() const;
    // False for a device found on a port with no printer behind it.
    bool HasDriver() const { return m_nKind != PRINTER_KIND_PORT_DEVICE; }

    std::wstring m_strManufacturer;
    std::wstring m_strPrinterClass;
    std::wstring m_strDriverNo;
    int m_nNetworkKind = NETKIND_LOCAL;
    std::wstring m_strLanguage;
    std::wstring m_strVersion;
    int m_nSupport = SUPPORT_UNDECIDED;
    std::wstring m_strModel;
    int m_nKind = 0;
    DWORD m_dwAttributes = 0;
    DWORD m_dwStatus = 0;
    std::wstring m_strDriverName;
    std::wstring m_strPortName;
    std::wstring m_strPrinterName;
    std::wstring m_strVidPid;
    int m_bForceLocal = 0;
};

using PrinterList = std::vector<CPrinterInfo*>;

// What port detection needs from the program around it: the web service's
// knowledge of a USB device, and the diagnosis report.
class IPortDetectionHost {
public:
    virtual ~IPortDetectionHost() = default;
    // True when the service knows the VID/PID; fills model and driver name.
    virtual bool LookupUsbPrinter(const std::wstring& vidPid, std::wstring& model, std::wstring& driver) = 0;
    // A log record (group, detail class) with the report text.
    virtual void Report(int group, const std::wstring& text, int detailClass) = 0;
};
