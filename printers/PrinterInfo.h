// The printer record and lists of records owned by the list.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class CPrinterInfo {
public:
    virtual ~CPrinterInfo() = default;

    // 1 or 0: a printer reached over the network.
    int IsNetworkPrinter() const;
    // The driver name; for a port device without one, the model.
    std::wstring GetDriverOrModel() const;
    // False for a device found on a port with no printer behind it.
    bool HasDriver() const { return m_nKind != 1; }

    std::wstring m_strManufacturer;
    std::wstring m_strPrinterClass;
    std::wstring m_strDriverNo;
    int m_nNetworkKind = 1;
    std::wstring m_strLanguage;
    std::wstring m_strVersion;
    int m_nSupport = 2;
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
