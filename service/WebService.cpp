/*
 * Turns calls such as a driver lookup or a log entry into GET requests on fixed server pages and
 * reads named fields from the answers. A Query gathers the parameters, the transport runs the
 * request, and CheckResult reduces outcome and answer to one result code. Lookups that go through
 * SupportText can be recorded and replayed without the network. After a delivered answer,
 * AfterRequest uses the working connection to send log records that still wait. Output strings are
 * often filled whatever the outcome, so the returned code decides whether they mean anything.
 */
#include "WebService.h"

#include <winsock2.h>

#include <cstring>

#include "Answer.h"
#include "ServiceCodes.h"
#include "base/Text.h"
#include "core/RegistryStore.h"

namespace {

// Built-in service locations; the demo and the tests point them elsewhere
// through the product key.
const wchar_t kDefaultBaseUrl[] = L"http://service.varnelo.example/Server/";
const wchar_t kDefaultUpdateBaseUrl[] = L"http://update.varnelo.example/Server/";
const wchar_t kDefaultProbeHost[] = L"www.varnelo.example";

// Query values and answers use the ANSI code page; log records use UTF-8 while they wait in the
// queue.
std::string Ansi(const std::wstring& text) { return base::ToCodePage(text, CP_ACP); }
std::string Utf8(const std::wstring& text) { return base::ToCodePage(text, CP_UTF8); }
std::wstring FromUtf8(const std::string& text) { return base::FromCodePage(text, CP_UTF8); }

// The transfer got an answer from the service (whatever the answer says).
bool Delivered(int outcome) { return outcome == SVC_TEXT_RECEIVED || outcome == SVC_FILE_RECEIVED; }

}  // namespace

// An empty stored value counts like a missing one, so the built-in location stays. The registry is
// read anew on every call.
ServiceSettings ServiceSettings::Load() {
    ServiceSettings s{kDefaultBaseUrl, kDefaultUpdateBaseUrl, kDefaultProbeHost};
    CRegistryStore store;
    std::wstring value;
    if (store.ReadString(L"ServiceBaseUrl", value) && !value.empty()) s.baseUrl = value;
    value.clear();
    if (store.ReadString(L"UpdateServiceBaseUrl", value) && !value.empty()) s.updateBaseUrl = value;
    value.clear();
    if (store.ReadString(L"ProbeHost", value) && !value.empty()) s.probeHost = value;
    return s;
}

// Makes a new transfer window object per request. The answer is taken as bytes, not from the wide
// text, because the field parsing works on the wire format.
int CTransferWindowTransport::Request(const std::wstring& url, const std::wstring& caption, std::wstring& destination,
                                      std::string& answer, bool visible) {
    CDataTransfer transfer(m_flavor);
    std::wstring text;
    int outcome = transfer.Request(url, caption, destination, text, visible);
    answer = transfer.AnswerBytes();
    return outcome;
}

int CTransferWindowTransport::RequestBatch(const std::vector<std::wstring>& urls, const std::wstring& caption,
                                           std::vector<std::wstring>& destinations, std::string& answer, bool visible) {
    CDataTransfer transfer(m_flavor);
    std::wstring text;
    // The window gets a bare pointer, so there must be one destination slot per URL before the
    // call.
    destinations.resize(urls.size());
    int outcome =
        transfer.RequestBatch(urls.data(), static_cast<int>(urls.size()), caption, destinations.data(), text, visible);
    answer = transfer.AnswerBytes();
    return outcome;
}

// Tells a dead network from a dead server: SVC_OK means that a TCP connection to port 80 of the
// probe host came up; nothing is sent over it. The call blocks while name lookup and connect take
// their time. It loads its own settings, so those handed to a CWebService do not reach it.
int CSocketProbe::ProbeInternet() {
    ServiceSettings settings = ServiceSettings::Load();
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return SVC_NETWORK_NOT_READY;
    int result = SVC_NETWORK_NOT_READY;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET) {
        std::string host = base::ToCodePage(settings.probeHost, CP_ACP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        address.sin_addr.s_addr = inet_addr(host.c_str());
        // The host may be a dotted address or a name; only what inet_addr cannot read is looked
        // up. If the lookup fails too, the address stays INADDR_NONE and the connect below is
        // skipped.
        if (address.sin_addr.s_addr == INADDR_NONE) {
            hostent* entry = gethostbyname(host.c_str());
            if (entry && entry->h_addr_list[0])
                memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof(address.sin_addr));
        }
        if (address.sin_addr.s_addr != INADDR_NONE &&
            connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            result = SVC_OK;
        closesocket(s);
    }
    WSACleanup();
    return result;
}

// The kind picks the transfer flavor here and, in CheckResult, how a text answer is read.
CWebService::CWebService(Kind kind, const std::wstring& caption)
    : m_kind(kind),
      m_strCaption(caption),
      m_defaultTransport(kind == MainProgram ? kMainProgramTransfer : kUpdateManagerTransfer),
      m_transport(m_defaultTransport),
      m_probe(m_defaultProbe),
      m_settings(ServiceSettings::Load()) {}

// Takes transport, probe and settings from the caller, so the registry is not read here. The
// default transport is still built, but requests go through the one passed in.
CWebService::CWebService(Kind kind, const std::wstring& caption, ITransport& transport, IProbe& probe,
                         const ServiceSettings& settings)
    : m_kind(kind),
      m_strCaption(caption),
      m_defaultTransport(kind == MainProgram ? kMainProgramTransfer : kUpdateManagerTransfer),
      m_transport(transport),
      m_probe(probe),
      m_settings(settings) {}

// Builds two strings side by side: text goes into the URL, key identifies the lookup in the
// memory. The user key and program version stay out of key, so a recorded answer also fits another
// user or version. Adding userkey, os and c_version puts three parameters into text but only os
// into key. Both follow the order of the Add calls, so reordering them in a lookup changes its
// key.
CWebService::Query& CWebService::Query::AddText(const char* name, const std::string& value) {
    svc::AddParam(text, name, value);
    if (strcmp(name, "userkey") != 0 && strcmp(name, "c_version") != 0) svc::AddParam(key, name, value);
    return *this;
}

CWebService::Query& CWebService::Query::Add(const char* name, const std::wstring& value) {
    return AddText(name, Ansi(value));
}

CWebService::Query& CWebService::Query::Add(const char* name, int value) {
    return AddText(name, std::to_string(value));
}

// Joins the three parts with nothing in between, so a configured base URL must end with its slash.
std::wstring CWebService::MainUrl(const char* page, const Query& query) const {
    return base::Format(L"%s%s%s", m_settings.baseUrl.c_str(), base::FromCodePage(page, CP_ACP).c_str(),
                        base::FromCodePage(query.text, CP_ACP).c_str());
}

// The invisible request for a text answer. It takes no destination from the caller and hands back
// the raw outcome, which still has to go through CheckResult.
int CWebService::Text(const std::wstring& url, std::string& answer) {
    std::wstring destination;
    int outcome = m_transport.Request(url, m_strCaption, destination, answer, false);
    AfterRequest(outcome);
    return outcome;
}

// While the memory replays, the network is not touched: a recorded answer counts as received text,
// and a lookup that was not recorded gives SVC_NETWORK_NOT_READY. CheckResult passes that code on
// without a probe.
int CWebService::SupportText(const char* page, const Query& query, std::string& answer) {
    if (m_pMemory && m_pMemory->Replaying()) {
        answer.clear();
        return m_pMemory->Recall(page, query.key, answer) ? SVC_TEXT_RECEIVED : SVC_NETWORK_NOT_READY;
    }
    int outcome = Text(MainUrl(page, query), answer);
    // Any text answer is recorded, even one that reports an error, so a replay gives the same
    // result. Failed transfers are not recorded.
    if (m_pMemory && outcome == SVC_TEXT_RECEIVED) m_pMemory->Remember(page, query.key, answer);
    return outcome;
}

// Downloads with the window visible. If the server sends text instead of a file, CheckResult reads
// the reason from that answer.
int CWebService::File(const std::wstring& url, std::wstring& destination) {
    std::string answer;
    int outcome = m_transport.Request(url, m_strCaption, destination, answer, true);
    AfterRequest(outcome);
    return CheckResult(answer, outcome);
}

void CWebService::AfterRequest(int outcome) {
    if (Delivered(outcome)) SendWaitingLogs();
}

void CWebService::SendWaitingLogs() {
    if (!m_pLogQueue || m_bSendingLogs) return;
    // Set around the whole loop, so a nested call returns at once and no record is sent twice by
    // two loops.
    m_bSendingLogs = true;
    logq::Record record;
    // Bounded: a queue never holds more than its capacity.
    for (size_t sent = 0; sent <= logq::kCapacity && m_pLogQueue->Oldest(record); ++sent) {
        // Sent is reported only after delivery, and the first failure ends the loop. If the second
        // of three records fails, the first is done and the other two wait in their order for the
        // next delivered request. Delivered looks at the transfer alone, so a record that the
        // service answers with an error is not sent again.
        if (!Delivered(SendLogRecord(record))) break;
        m_pLogQueue->Sent(record);
    }
    m_bSendingLogs = false;
}

// Calls the transport directly, not Text, so that sending a waiting record does not start another
// round of sending. Page, parameters and their order match SaveLog, so the service sees no
// difference between a late record and a direct one.
int CWebService::SendLogRecord(const logq::Record& record) {
    Query q;
    q.Add("userkey", FromUtf8(record.userKey))
        .Add("loggroup", record.group)
        .Add("drivername", FromUtf8(record.driverName))
        .Add("logdetail", FromUtf8(record.detail))
        .Add("logdetailclass", record.detailClass)
        .Add("country", FromUtf8(record.language));
    std::string answer;
    std::wstring destination;
    return m_transport.Request(MainUrl("SaveLog_3.1.0.asp", q), m_strCaption, destination, answer, false);
}

std::wstring CWebService::Field(const std::string& answer, const char* key) const {
    return base::FromCodePage(svc::GetField(answer, key), CP_ACP);
}

// Gives the final result code. A received file is success, and a text answer is judged by its
// content. An unreachable server is blamed only if the probe gets through; otherwise the network
// is reported as not ready, which means this call can block on a connect. Other outcomes, such as
// SVC_CANCELLED, pass unchanged. The number 17036 therefore has to be read by kind: offline from
// the update manager's window, SVC_NO_DRIVER_INFO in the main program.
int CWebService::CheckResult(const std::string& answer, int outcome) {
    switch (outcome) {
    case SVC_FILE_RECEIVED: return SVC_OK;
    case SVC_SERVER_UNREACHABLE: return ProbeInternet() == SVC_OK ? SVC_SERVER_UNREACHABLE : SVC_NETWORK_NOT_READY;
    case SVC_TEXT_RECEIVED: return svc::ResultFromAnswer(answer, m_kind == MainProgram);
    default: return outcome;
    }
}

// Uses the transport itself because the caller chooses whether the window shows, and so must call
// AfterRequest on its own.
int CWebService::IsNewProgram(const std::wstring& version, const std::wstring& userKey, const std::wstring& osPatch,
                              const std::wstring& languageNumber, bool visible, int& versionState,
                              std::wstring& newestVersion) {
    Query q;
    q.Add("c_version", version).Add("userkey", userKey).Add("osPatch", osPatch).Add("plc", languageNumber);
    std::string answer;
    std::wstring destination;
    int outcome = m_transport.Request(MainUrl("IsNewProgram_3.1.0.asp", q), m_strCaption, destination, answer, visible);
    AfterRequest(outcome);
    // An unknown or absent state leaves versionState as the caller set it, so it needs a starting
    // value. newestVersion is overwritten in every case.
    std::string state = svc::GetField(answer, "ISVERSION");
    if (state == "NOTNEWVERSION")
        versionState = SVC_NOT_NEW_VERSION;
    else if (state == "MUSTUPDATE")
        versionState = SVC_MUST_UPDATE;
    else if (state == "NOTMUSTUPDATE")
        versionState = SVC_NEED_NOT_UPDATE;
    newestVersion = Field(answer, "NEWVERSION");
    return CheckResult(answer, outcome);
}

// Sends a record directly when none wait; otherwise it joins the queue behind the older ones.
// Without a queue, a record that cannot be sent is dropped and only the returned code tells.
int CWebService::SaveLog(const std::wstring& userKey, int group, const std::wstring& driverName,
                         const std::wstring& detail, int detailClass, const std::wstring& language) {
    logq::Record record{Utf8(userKey), Utf8(driverName), Utf8(detail), Utf8(language), group, detailClass};
    logq::Record waiting;
    if (m_pLogQueue && !m_bSendingLogs && m_pLogQueue->Oldest(waiting)) {
        // Records that wait go first, so that the service gets them in order.
        m_pLogQueue->Keep(record);
        SendWaitingLogs();
        // Means that the record was handed to the queue, not that it arrived: SendWaitingLogs may
        // have stopped early.
        return SVC_OK;
    }
    Query q;
    q.Add("userkey", userKey)
        .Add("loggroup", group)
        .Add("drivername", driverName)
        .Add("logdetail", detail)
        .Add("logdetailclass", detailClass)
        .Add("country", language);
    std::string answer;
    int outcome = Text(MainUrl("SaveLog_3.1.0.asp", q), answer);
    // Not sent (no network, no server, a broken transfer): it waits.
    if (m_pLogQueue && !m_bSendingLogs && !Delivered(outcome)) m_pLogQueue->Keep(record);
    // The failure is returned even when the record was kept, so a caller that repeats the call on
    // failure would log it twice.
    return CheckResult(answer, outcome);
}

// The one query to the main service without a userkey, since the key is what it asks for. Both
// outputs are overwritten even on failure, so check the result before storing them over a known
// key.
int CWebService::GetUserKey(const std::wstring& version, int os, const std::wstring& country,
                            const std::wstring& osPatch, const std::wstring& languageNumber,
                            std::wstring& newestVersion, std::wstring& userKey) {
    Query q;
    q.Add("c_version", version)
        .Add("os", os)
        .Add("country", country)
        .Add("osPatch", osPatch)
        .Add("plc", languageNumber);
    std::string answer;
    int outcome = Text(MainUrl("GetUserKey_3.1.0.asp", q), answer);
    newestVersion = Field(answer, "NEWVERSION");
    userKey = Field(answer, "USERKEY");
    return CheckResult(answer, outcome);
}

// Sets supportState to 1 for TRUE, 0 for FALSE and 2 for NOTINFO; with any other answer it keeps
// the caller's value. Class and driver number are written only for TRUE, so earlier contents
// survive the other cases.
int CWebService::IsSupportedPrinter(const std::wstring& userKey, int isDriver, const std::wstring& language, int os,
                                    const std::wstring& version, const std::wstring& printerInfo,
                                    const std::wstring& country, const std::wstring& languageCode, int& supportState,
                                    std::wstring& printerClass, std::wstring& driverNo) {
    Query q;
    q.Add("userkey", userKey)
        .Add("isdriver", isDriver)
        .Add("language", language)
        .Add("os", os)
        .Add("c_version", version)
        .Add("printerinfo", printerInfo)
        .Add("osl", country)
        .Add("pl", languageCode);
    std::string answer;
    int outcome = SupportText("IsSupportedPrinter_3.0.0_.asp", q, answer);
    std::string supported = svc::GetField(answer, "ISSUPPORTED");
    if (supported == "TRUE") {
        supportState = 1;
        printerClass = base::FromCodePage(svc::UpperAscii(svc::GetField(answer, "PRINTERCLASS")), CP_ACP);
        driverNo = Field(answer, "DRIVERNO");
    } else if (supported == "FALSE") {
        supportState = 0;
    } else if (supported == "NOTINFO") {
        supportState = 2;
    }
    return CheckResult(answer, outcome);
}

// Its memory key holds just printerinfo and os, exactly as in GetDriverNameList and
// GetUSBPortName. Only the page name keeps the three recordings apart.
int CWebService::GetDriverName(const std::wstring& userKey, const std::wstring& printerInfo, int os,
                               const std::wstring& version, std::wstring& driverName) {
    Query q;
    q.Add("userkey", userKey).Add("printerinfo", printerInfo).Add("os", os).Add("c_version", version);
    std::string answer;
    int outcome = SupportText("GetDriverName_3.0.0.asp", q, answer);
    driverName = Field(answer, "DRIVERNAME");
    return CheckResult(answer, outcome);
}

// The list comes in the same DRIVERNAME field that GetDriverName reads and is handed on undivided;
// splitting it is up to the caller.
int CWebService::GetDriverNameList(const std::wstring& userKey, const std::wstring& printerInfo,
                                   const std::wstring& version, int os, std::wstring& driverNameList) {
    Query q;
    q.Add("userkey", userKey).Add("printerinfo", printerInfo).Add("c_version", version).Add("os", os);
    std::string answer;
    int outcome = SupportText("GetDriverNameList_3.0.0.asp", q, answer);
    driverNameList = Field(answer, "DRIVERNAME");
    return CheckResult(answer, outcome);
}

// Goes through Text, so the answer is neither recorded nor replayed, and the request reaches the
// transport even while the memory replays. All five outputs are overwritten before the result is
// known.
int CWebService::IsNewDriver(const std::wstring& userKey, const std::wstring& printerInfo, int isDriver,
                             const std::wstring& language, const std::wstring& driverVersion, int os,
                             const std::wstring& version, const std::wstring& programLanguage, std::wstring& newVersion,
                             std::wstring& newLanguage, std::wstring& setupMethod, std::wstring& driverNo,
                             std::wstring& testPage) {
    Query q;
    q.Add("userkey", userKey)
        .Add("printerinfo", printerInfo)
        .Add("isdriver", isDriver)
        .Add("language", language)
        .Add("driverversion", driverVersion)
        .Add("os", os)
        .Add("c_version", version)
        .Add("ProgramLng", programLanguage);
    std::string answer;
    int outcome = Text(MainUrl("IsNewDriver_3.0.0_.asp", q), answer);
    newVersion = Field(answer, "NEWDRIVERVERSION");
    newLanguage = Field(answer, "NEWDRIVERLANGUAGE");
    setupMethod = Field(answer, "SETUPMETHOD");
    driverNo = Field(answer, "DRIVERNO");
    testPage = Field(answer, "TESTPAGE");
    return CheckResult(answer, outcome);
}

// scanSupport is the field's own text, not a number like the supportState of IsSupportedPrinter.
int CWebService::IsSupportedScan(const std::wstring& userKey, const std::wstring& printerInfo,
                                 const std::wstring& driverNo, const std::wstring& version, std::wstring& scanSupport,
                                 std::wstring& fileLink, std::wstring& uninstallKey) {
    Query q;
    q.Add("userkey", userKey).Add("printerinfo", printerInfo).Add("driverno", driverNo).Add("c_version", version);
    std::string answer;
    int outcome = Text(MainUrl("IsSupportedScan_3.0.0.asp", q), answer);
    scanSupport = Field(answer, "SUPPORTEDSCAN");
    fileLink = Field(answer, "SDFILELINK");
    uninstallKey = Field(answer, "SDUNINSTALLKEY");
    return CheckResult(answer, outcome);
}

// Only asks where the driver lies. Name and path come back as the server wrote them, and the
// download is a separate call.
int CWebService::GetNewDriverURL(const std::wstring& userKey, const std::wstring& printerInfo,
                                 const std::wstring& language, const std::wstring& driverVersion, int os,
                                 const std::wstring& version, std::wstring& fileName, std::wstring& filePath) {
    Query q;
    q.Add("userkey", userKey)
        .Add("printerinfo", printerInfo)
        .Add("language", language)
        .Add("driverversion", driverVersion)
        .Add("os", os)
        .Add("c_version", version);
    std::string answer;
    int outcome = Text(MainUrl("GetNewDriverURL_3.0.0.asp", q), answer);
    fileName = Field(answer, "FILENAME");
    filePath = Field(answer, "FILEPATH");
    return CheckResult(answer, outcome);
}

// The page delivers the file itself, without a URL to fetch first. destination goes in as a folder
// or full path and comes back as the saved file's path.
int CWebService::GetNewCleanerIni(const std::wstring& userKey, const std::wstring& version, std::wstring& destination) {
    Query q;
    q.Add("userkey", userKey).Add("c_version", version);
    return File(MainUrl("GetNewCleanerIniURL_3.0.0.asp", q), destination);
}

// Works like GetNewCleanerIni, with a visible window and destination used both ways, but also
// sends the caller's USB driver version.
int CWebService::GetNewQDUSB(const std::wstring& userKey, const std::wstring& version,
                             const std::wstring& usbDriverVersion, std::wstring& destination) {
    Query q;
    q.Add("userkey", userKey).Add("c_version", version).Add("qdusb", usbDriverVersion);
    return File(MainUrl("GetNewQDUSB_3.0.0.asp", q), destination);
}

int CWebService::GetUSBPortName(const std::wstring& userKey, const std::wstring& printerInfo, int os,
                                const std::wstring& version, int& isMicrosoft, std::wstring& vidPid,
                                std::wstring& portName) {
    Query q;
    q.Add("userkey", userKey).Add("printerinfo", printerInfo).Add("os", os).Add("c_version", version);
    std::string answer;
    int outcome = SupportText("GetUSBPortName_3.0.0.asp", q, answer);
    // Anything but an exact TRUE gives 0, a failed request included, so 0 means "no" only together
    // with a good result.
    isMicrosoft = svc::GetField(answer, "ISMICROSOFT") == "TRUE" ? 1 : 0;
    vidPid = Field(answer, "VID_PID");
    portName = Field(answer, "PORTNAME");
    return CheckResult(answer, outcome);
}

// A direct request like IsNewDriver: not recorded, and both outputs are replaced whatever the
// outcome.
int CWebService::GetUninstallKey(const std::wstring& userKey, const std::wstring& printerInfo,
                                 const std::wstring& language, const std::wstring& driverVersion, int os,
                                 const std::wstring& version, std::wstring& uninstallKey,
                                 std::wstring& uninstallProgram) {
    Query q;
    q.Add("userkey", userKey)
        .Add("printerinfo", printerInfo)
        .Add("language", language)
        .Add("driverversion", driverVersion)
        .Add("os", os)
        .Add("c_version", version);
    std::string answer;
    int outcome = Text(MainUrl("GetUninstallKey_3.0.0.asp", q), answer);
    uninstallKey = Field(answer, "UNINSTALLKEY");
    uninstallProgram = Field(answer, "UNINSTALLPROGRAM");
    return CheckResult(answer, outcome);
}

int CWebService::GetUSBPrinterInfo(const std::wstring& userKey, const std::wstring& language, int os,
                                   const std::wstring& version, const std::wstring& vidPid, std::wstring& modelName,
                                   std::wstring& driverName, int& found) {
    Query q;
    q.Add("userkey", userKey).Add("language", language).Add("os", os).Add("c_version", version).Add("vid_pid", vidPid);
    std::string answer;
    int outcome = SupportText("GetUSBPrinterInfo_3.0.0.asp", q, answer);
    // found reflects only whether the answer carries this mark; whether there was a usable answer
    // at all is told by the returned code. With the mark present, modelName and driverName keep
    // their old contents.
    if (svc::GetField(answer, "RESULT") != "NOTDRIVERINFO") {
        modelName = Field(answer, "USBPRINTERMODELNAME");
        driverName = Field(answer, "USBPRINTERDRIVERNAME");
        found = 1;
    } else {
        found = 0;
    }
    return CheckResult(answer, outcome);
}

// Takes the URL as it stands, with no base in front and no parameters added.
int CWebService::DownloadFile(const std::wstring& url, const std::wstring& destination) {
    std::wstring path = destination;  // the saved file's path is not handed back
    return File(url, path);
}

// Fetches program and language DLL as one batch, from the update base URL rather than the main
// one. destinations must point to two strings: index 0 belongs to the program, index 1 to the DLL,
// matching the order of the URLs. One outcome covers both files. AfterRequest is not called, so
// waiting log records are not sent from here.
int CWebService::GetNewProgram(const std::wstring& version, const std::wstring& languageNumber,
                               std::wstring destinations[2]) {
    Query program, language;
    program.Add("c_version", version);
    language.Add("c_languagecode", languageNumber).Add("c_version", version);
    const std::wstring& base = m_settings.updateBaseUrl;
    std::vector<std::wstring> urls = {base + L"GetNewProgram_3.0.0.asp" + base::FromCodePage(program.text, CP_ACP),
                                      base + L"GetNewProgramDLL_3.0.0.asp" + base::FromCodePage(language.text, CP_ACP)};
    std::vector<std::wstring> paths = {destinations[0], destinations[1]};
    std::string answer;
    int outcome = m_transport.RequestBatch(urls, m_strCaption, paths, answer, true);
    // Both paths are copied back even when the batch failed, so they alone do not show that a file
    // exists.
    destinations[0] = paths[0];
    destinations[1] = paths[1];
    return CheckResult(answer, outcome);
}
