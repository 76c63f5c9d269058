// The web service client: one operation per script page. Every operation
// builds its URL, runs one transfer, reads its answer fields and checks the
// answer's RESULT.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "DataTransfer.h"
#include "core/LogQueue.h"

// Runs one transfer; the production form is the transfer window.
class ITransport {
public:
    virtual ~ITransport() = default;
    virtual int Request(const std::wstring& url, const std::wstring& caption, std::wstring& destination,
                        std::string& answer, bool visible) = 0;
    virtual int RequestBatch(const std::vector<std::wstring>& urls, const std::wstring& caption,
                             std::vector<std::wstring>& destinations, std::string& answer, bool visible) = 0;
};

class CTransferWindowTransport : public ITransport {
public:
    explicit CTransferWindowTransport(const TransferFlavor& flavor) : m_flavor(flavor) {}
    int Request(const std::wstring& url, const std::wstring& caption, std::wstring& destination, std::string& answer,
                bool visible) override;
    int RequestBatch(const std::vector<std::wstring>& urls, const std::wstring& caption,
                     std::vector<std::wstring>& destinations, std::string& answer, bool visible) override;

private:
    const TransferFlavor& m_flavor;
};

// The connectivity probe: a TCP connection to a host on port 80.
class IProbe {
public:
    virtual ~IProbe() = default;
    virtual int ProbeInternet() = 0;
};

class CSocketProbe : public IProbe {
public:
    int ProbeInternet() override;
};

// Where the service lives. Built-in defaults; values under the product key
// ("ServiceBaseUrl", "UpdateServiceBaseUrl", "ProbeHost") override them.
struct ServiceSettings {
    std::wstring baseUrl;
    std::wstring updateBaseUrl;
    std::wstring probeHost;
    static ServiceSettings Load();
};

// The support answers the client remembers (IsSupportedPrinter,
// GetDriverName, GetDriverNameList, GetUSBPortName, GetUSBPrinterInfo), by
// page and query. While
// it replays, those pages answer from it and the service is not asked.
class IAnswerMemory {
public:
    virtual ~IAnswerMemory() = default;
    virtual bool Replaying() const = 0;
    // key: the query without the user key and the program version.
    virtual bool Recall(const std::string& page, const std::string& key, std::string& answer) = 0;
    // An answer the service sent; the memory keeps only whole ones.
    virtual void Remember(const std::string& page, const std::string& key, const std::string& answer) = 0;
};

class CWebService {
public:
    // Main program client (knows NOTDRIVERINFO) or update manager client.
    enum Kind { MainProgram, UpdateManager };

    CWebService(Kind kind, const std::wstring& caption);
    // For tests: another transport and probe.
    CWebService(Kind kind, const std::wstring& caption, ITransport& transport, IProbe& probe,
                const ServiceSettings& settings);

    const std::wstring& Caption() const { return m_strCaption; }
    // Where support answers are remembered and replayed from (nullptr: none).
    void SetAnswerMemory(IAnswerMemory* memory) { m_pMemory = memory; }
    // Where log records that could not be sent wait (nullptr: they are lost).
    // Every request that reaches the service sends the waiting ones first.
    void SetLogQueue(ILogQueue* queue) { m_pLogQueue = queue; }
    const ServiceSettings& Settings() const { return m_settings; }
    int ProbeInternet() { return m_probe.ProbeInternet(); }
    // The result code of a transfer outcome and its answer.
    int CheckResult(const std::string& answer, int outcome);

    int IsNewProgram(const std::wstring& version, const std::wstring& userKey, const std::wstring& osPatch,
                     const std::wstring& languageNumber, bool visible, int& versionState, std::wstring& newestVersion);
    int SaveLog(const std::wstring& userKey, int group, const std::wstring& driverName, const std::wstring& detail,
                int detailClass, const std::wstring& language);
    int GetUserKey(const std::wstring& version, int os, const std::wstring& country, const std::wstring& osPatch,
                   const std::wstring& languageNumber, std::wstring& newestVersion, std::wstring& userKey);
    int IsSupportedPrinter(const std::wstring& userKey, int isDriver, const std::wstring& language, int os,
                           const std::wstring& version, const std::wstring& printerInfo, const std::wstring& country,
                           const std::wstring& languageCode, int& supportState, std::wstring& printerClass,
                           std::wstring& driverNo);
    int GetDriverName(const std::wstring& userKey, const std::wstring& printerInfo, int os, const std::wstring& version,
                      std::wstring& driverName);
    int GetDriverNameList(const std::wstring& userKey, const std::wstring& printerInfo, const std::wstring& version,
                          int os, std::wstring& driverNameList);
    int IsNewDriver(const std::wstring& userKey, const std::wstring& printerInfo, int isDriver,
                    const std::wstring& language, const std::wstring& driverVersion, int os,
                    const std::wstring& version, const std::wstring& programLanguage, std::wstring& newVersion,
                    std::wstring& newLanguage, std::wstring& setupMethod, std::wstring& driverNo,
                    std::wstring& testPage);
    int IsSupportedScan(const std::wstring& userKey, const std::wstring& printerInfo, const std::wstring& driverNo,
                        const std::wstring& version, std::wstring& scanSupport, std::wstring& fileLink,
                        std::wstring& uninstallKey);
    int GetNewDriverURL(const std::wstring& userKey, const std::wstring& printerInfo, const std::wstring& language,
                        const std::wstring& driverVersion, int os, const std::wstring& version, std::wstring& fileName,
                        std::wstring& filePath);
    int GetNewCleanerIni(const std::wstring& userKey, const std::wstring& version, std::wstring& destination);
    int GetNewQDUSB(const std::wstring& userKey, const std::wstring& version, const std::wstring& usbDriverVersion,
                    std::wstring& destination);
    int GetUSBPortName(const std::wstring& userKey, const std::wstring& printerInfo, int os,
                       const std::wstring& version, int& isMicrosoft, std::wstring& vidPid, std::wstring& portName);
    int GetUninstallKey(const std::wstring& userKey, const std::wstring& printerInfo, const std::wstring& language,
                        const std::wstring& driverVersion, int os, const std::wstring& version,
                        std::wstring& uninstallKey, std::wstring& uninstallProgram);
    int GetUSBPrinterInfo(const std::wstring& userKey, const std::wstring& language, int os,
                          const std::wstring& version, const std::wstring& vidPid, std::wstring& modelName,
                          std::wstring& driverName, int& found);
    int DownloadFile(const std::wstring& url, const std::wstring& destination);
    // Update manager: the program archive and the language module archive in
    // one batch; destinations hold two folders in and the two files out.
    int GetNewProgram(const std::wstring& version, const std::wstring& languageNumber, std::wstring destinations[2]);

private:
    struct Query {
        std::string text;
        // The values that name what is asked: without the user key and the
        // program version (a renewed key or an update keeps an answer).
        std::string key;
        Query& Add(const char* name, const std::wstring& value);
        Query& Add(const char* name, int value);
        Query& AddText(const char* name, const std::string& value);
    };
    std::wstring MainUrl(const char* page, const Query& query) const;
    // Runs an invisible text request; returns the outcome and fills answer.
    int Text(const std::wstring& url, std::string& answer);
    // A support page's text request: answered from the memory while it
    // replays (SVC_NETWORK_NOT_READY when it holds no answer), otherwise
    // asked and remembered.
    int SupportText(const char* page, const Query& query, std::string& answer);
    // A visible download into the destination; the checked result.
    int File(const std::wstring& url, std::wstring& destination);
    // After a request that reached the service: the waiting log records go,
    // oldest first, while they get through.
    void AfterRequest(int outcome);
    void SendWaitingLogs();
    int SendLogRecord(const logq::Record& record);
    std::wstring Field(const std::string& answer, const char* key) const;

    Kind m_kind;
    std::wstring m_strCaption;
    CTransferWindowTransport m_defaultTransport;
    CSocketProbe m_defaultProbe;
    ITransport& m_transport;
    IProbe& m_probe;
    ServiceSettings m_settings;
    IAnswerMemory* m_pMemory = nullptr;
    ILogQueue* m_pLogQueue = nullptr;
    bool m_bSendingLogs = false;
};
