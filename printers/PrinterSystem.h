// The printer system layer: everything the main program asks of Windows about
// printers, ports and drivers. The class holds no data; callers make an
// instance on the stack, call what they need and drop it. Operations return 1
// for success and 0 for failure unless said otherwise; every failure point
// hands its label to the error trace (PrinterTrace.h).
#pragma once
#include <windows.h>
#include <winsvc.h>

#include <string>
#include <vector>

#include "PrinterInfo.h"

// Error codes of the USB port-name search (GetMsUsbPortName9x, ...2k).
enum UsbPortNameError {
    USBPORT_ERROR_NONE = 0,
    USBPORT_NO_CONTROL_KEY = 1,     // a matching device has no Control key
    USBPORT_NO_PORT_NUMBER = 2,     // its Device Parameters key has no Port Number value
    USBPORT_NO_PARAMETERS_KEY = 3,  // it has no Device Parameters key
    USBPORT_NO_MATCH = 4,           // no device matched
    USBPORT_NO_CLASS_KEY = 5,       // the device-class key is missing
};

// Results of CheckNetworkPrinter.
enum NetworkCheckResult {
    NETCHECK_REACHABLE = 1,
    NETCHECK_NOT_RESOLVED = 2,   // the host name was not resolved
    NETCHECK_NOT_REACHABLE = 4,  // not reachable, or not tested
    NETCHECK_PRINT_PORT_CLOSED = 5,  // the host answers, its print port (9100, 515) takes no connection
};

// Error codes of KT204SetPortName.
enum SetPortError {
    SETPORT_ERROR_NONE = 0,
    SETPORT_NO_NAME = 1,       // no printer name
    SETPORT_OPEN_FAILED = 2,   // the printer could not be opened
    SETPORT_NO_SIZE = 3,       // its level-2 size query gave 0 bytes
    SETPORT_NO_MEMORY = 4,     // no memory for its level-2 record
    SETPORT_READ_FAILED = 5,   // its level-2 record could not be read
    SETPORT_WRITE_FAILED = 6,  // the changed record could not be written
};

// Results of ReleaseOfflineAndPause.
enum ReleaseResult {
    RELEASE_DONE = 1,            // released, or nothing to release
    RELEASE_OFFLINE_FAILED = 2,  // offline not released
    RELEASE_PAUSE_FAILED = 3,    // pause not released
    RELEASE_NEITHER = 4,         // neither released, or the printer not accessible
};

// Results of DeleteAllJobs, and its error codes with JOBS_FAILED.
enum DeleteJobsResult {
    JOBS_DELETED = 1,  // the queue was emptied
    JOBS_NONE = 2,     // there were no jobs
    JOBS_FAILED = 3,
};
enum DeleteJobsError {
    JOBS_ERROR_NONE = 0,
    JOBS_ERROR_OPEN = 1,        // the printer could not be opened
    JOBS_ERROR_SIZE_QUERY = 2,  // the job list's size query failed
    JOBS_ERROR_NO_MEMORY = 3,   // no memory for the job list
    JOBS_ERROR_ENUM = 4,        // the job list could not be read
    JOBS_ERROR_WATCH = 5,       // the queue could not be read while waiting for it to empty
    JOBS_ERROR_TIMEOUT = 6,     // jobs were still queued after two minutes
};

class CPrinterSystem {
public:
    // ---- Port identification: the parallel port ------------------------------

    // Reads the IEEE 1284 ID of the printer on LPT1: through "\\.\VuziVid1" on
    // the NT family (installing the driver on first need), through "LPT1:"
    // otherwise. The ID has at most 254 characters; the length is the number
    // of bytes taken from the reply (at most 255).
    int LPTGetDeviceID(std::string& strDeviceId, DWORD& dwLength, int nOsKind);
    // Copies "VuzIvid.sys" from the program folder into the drivers folder,
    // creates the kernel-driver service "VuzIvid" when missing and starts it.
    void Install_NT_Vecp();
    // 0 when source and destination are the same path or the copy fails.
    int MyCopyFile(const std::wstring& strSource, const std::wstring& strDestination);

    // ---- Port identification: USB printers ---------------------------------

    // Fills the USB device-ID list from the USB printer interfaces (the first
    // interface class always, the other two on Windows 98 and Me).
    void ReadUsbDeviceIds(int nOsKind);
    // Appends the ID of every present interface of the class to the list.
    void OpenUsbDevice(const GUID& interfaceClass, DWORD dwIoControlCode);
    // The process-wide USB device-ID list: IEEE 1284 ID texts (ANSI bytes)
    // read during the current detection run.
    static std::vector<std::string>& UsbDeviceIdList();

    // ---- Port identification: USB port names ---------------------------------

    // The spooler's port name (USB001, ...) of a device given by its VID/PID
    // text; the second text is not used.
    int GetMsUsbPortName(const std::wstring& strVidPid, std::wstring& strPortName, const std::wstring& strUnused,
                         int nOsKind);
    // The error code is a UsbPortNameError.
    int GetMsUsbPortName9x(std::wstring& strPortName, const std::wstring& strVidPid, int& nError);
    int GetMsUsbPortName2k(std::wstring& strPortName, const std::wstring& strVidPid, int& nError);
    // 1 when the spooler has a port of that name (case ignored).
    int VerifyPort(const std::wstring& strPortName);
    // Asks the maker's port lookup library ("ZERaze.dll") for the port.
    int GetUtilDevicePort(const std::wstring& strModel, const std::wstring& strManufacturer,
                          const std::wstring& strVidPid, std::wstring& strPortName);

    // ---- Port identification: network ports ----------------------------------

    // A NetworkPortKind (PortIdentLogic.h).
    int GetNetworkPortKind(const std::wstring& strPortName);
    // The printer address kept by the port's monitor; at most 19 characters.
    bool GetNetworkPortAddress(const std::wstring& strPortName, std::wstring& strAddress, int nKind);
    // The TCP port a network port of the kind prints to (PrintPortOfKind,
    // with the Standard TCP/IP port's protocol and number from its data).
    uint16_t PrintPortOf(const std::wstring& strPortName, int nKind);
    // Re-points a network port of the kind to a new address the way its
    // monitor keeps it: the address in the monitor's data for the port
    // (Standard TCP/IP: "IPAddress", and "HostName" where it holds a name),
    // then the spooler restarted so that the monitor reads it again. True
    // when the data was written and the spooler runs again.
    bool SetNetworkPortAddress(const std::wstring& strPortName, int nKind, const std::wstring& strAddress);
    // 1 when the server of "\\server\name" has a print share whose name (or,
    // with the path flag, whose path) contains the name part.
    int FindPrintShare(const std::wstring& strName, int bPathFlag, int nOsKind);
    // A NetworkCheckResult; the network kind is the record's (NetworkKind).
    int CheckNetworkPrinter(const std::wstring& strPrinterName, const std::wstring& strPortName, int nNetworkKind,
                            int nOsKind);

    // ---- Printers, ports and drivers -----------------------------------------

    // Appends one record (PRINTER_KIND_INSTALLED) per local or connected printer.
    int GetPrinterList(PrinterList& list, int nOsKind);
    // Appends PRINTER_KIND_PORT_DEVICE records for printers answering on LPT1: and USB; with
    // the report flag, the host receives the report of what was found.
    void DetectPortDevices(PrinterList& list, int nOsKind, IPortDetectionHost* host, int bReport);
    static void FreePrinterList(PrinterList& list);
    // The value of "KEY:" in an IEEE 1284 ID, up to the next ";".
    static std::wstring GetDeviceIdField(const std::wstring& key, const std::wstring& deviceId);
    // From the driver's ".VER" file (by printer name, or by data-file path).
    int GetDriverVersionAndLanguage(const std::wstring& printerName, const std::wstring& dataFile, int nOsKind,
                                    std::wstring& version, std::wstring& language);
    int GetDriverInfoList(std::vector<std::wstring>& names, std::vector<std::wstring>& dataFiles);
    int IsDriverInstalled(const std::wstring& driverName, int& found, int bExactOnly);
    int GetDriverFileInfo(const std::wstring& driverName, std::vector<std::wstring>& files);
    int KT204GetPortName(const std::wstring& printerName, std::wstring& portName);
    int MakeDefaultPrinter(const std::wstring& printerName, int nOsKind, std::wstring& strSteps,
                           std::wstring& strDetail);

    // ---- Spooler control and removal -------------------------------------------

    int SpoolerStop();
    int SpoolerStart();
    int RestartSpooler();
    int IsSpoolerRunning();
    int KTDeletePrinter(const std::wstring& printerName);
    int DeleteAllPrinter(const std::wstring& driverName);
    int KTDeleteDriver(const std::wstring& driverName, int nOsKind);
    void DeleteDriverFile(const std::wstring& path);
    void DeleteDriverRegistryKeys(const std::wstring& driverName);
    // The error code is a SetPortError. When the spooler refuses the change
    // the thread's last error is the refusal's own on return.
    int KT204SetPortName(const std::wstring& printerName, const std::wstring& portName, int nOsKind, int& nError);
    // A ReleaseResult.
    int ReleaseOfflineAndPause(const std::wstring& printerName, int nOsKind, std::wstring& strSteps,
                               std::wstring& strDetail);
    // A DeleteJobsResult; the error code is a DeleteJobsError.
    int DeleteAllJobs(const std::wstring& printerName, int nOsKind, int& nError);
    int GetJobs(HANDLE printer, std::vector<BYTE>& jobs, DWORD& jobCount, DWORD& printerStatus);
    bool RemoveUnknownDevices(const std::wstring& hardwareId, int& removed);
    int ReenumerateDevices();
    // The pause between two looks at a pending service: a tenth of its wait
    // hint, within 1000..10000 ms.
    static int ServiceWaitPause(DWORD waitHint);

private:
    int CopyVecpDriver();
    void WaitWhilePending(SC_HANDLE service, DWORD pendingState, SERVICE_STATUS& status);
};

// IEEE 1284 ID request on "\\.\VuziVid1" (NT family) and on "LPT1:" (9x).
constexpr DWORD kVuzIvidQueryId = 0x16000C;
constexpr DWORD kLptQueryId9x = 0x11;

// One row of the USB printer interface table.
struct UsbPrinterInterface {
    GUID interfaceClass;
    DWORD dwIoControlCode;
};
// Rows in the order they are used; rows 1 and 2 on Windows 98 and Me only.
extern const UsbPrinterInterface kUsbPrinterInterfaces[3];
