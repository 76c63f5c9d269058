/*
 * Records what a wizard task does and feeds it scripted replies, so a test can run the task on its
 * own thread and compare afterwards. Calls from the task are appended to plain vectors, while
 * replies are taken front first from queues the test fills beforehand. PlantedComputer puts its
 * fakes into the printer platform when constructed, so it must exist before the task runs. The two
 * functions at the end direct the product's registry settings to the reference service and read
 * requests back from its log.
 */
#include "WizardTestSupport.h"

#include "base/Text.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"

// ---- RecordingView --------------------------------------------------------------------

int RecordingView::Message(const std::wstring& text, UINT type, int) {
    messages.push_back({text, type});
    // IDOK is neither IDYES nor IDNO, so a yes/no question beyond the script gets a reply that
    // matches neither button.
    if (answers.empty()) return IDOK;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::wstring RecordingView::Last(int page, int controlId) const {
    std::vector<std::wstring> all = All(page, controlId);
    return all.empty() ? L"(none)" : all.back();
}

std::vector<std::wstring> RecordingView::All(int page, int controlId) const {
    std::vector<std::wstring> all;
    for (const Text& text : texts)
        if (text.page == page && text.id == controlId) all.push_back(text.text);
    return all;
}

// The scripted answers are left alone, so replies a run did not use carry over into the next one.
void RecordingView::Clear() {
    texts.clear();
    shows.clear();
    enables.clear();
    posts.clear();
    pages.clear();
    messages.clear();
    rows.clear();
    ended.clear();
    programs.clear();
    finishTexts.clear();
}

// ---- FakeWizardHost -------------------------------------------------------------------

FakeWizardHost::FakeWizardHost() : osKind(6) {
    settings.m_strUserKey = kTestUserKey;
    settings.m_strProgramLng = L"KOR";
    settings.m_strCountry = L"Korea";
}

int FakeWizardHost::ServiceError(int code) {
    errors.push_back(code);
    if (errorAnswers.empty()) return 0;
    int answer = errorAnswers.front();
    errorAnswers.pop_front();
    return answer;
}

int FakeWizardHost::ServiceErrorText(int code, std::wstring& text) {
    // Goes through ServiceError, so both handlers share one error list and one answer queue. On
    // the repeat answer the caller's text stays as it was.
    int answer = ServiceError(code);
    if (answer != 1) text = errorText;
    return answer;
}

int FakeWizardHost::SendLogRecord(int group, const std::wstring& driverName, const std::wstring& text,
                                  int detailClass) {
    records.push_back({group, driverName, text, detailClass});
    // The callback gets a reference into the vector, valid only until another record is added.
    if (onRecord) onRecord(records.back());
    return 1;
}

std::vector<FakeWizardHost::Record> FakeWizardHost::Group(int group) const {
    std::vector<Record> found;
    for (const Record& record : records)
        if (record.group == group) found.push_back(record);
    return found;
}

// ---- PlantedInstaller -------------------------------------------------------------------

BOOL PlantedInstaller::EnumDevice(HDEVINFO, DWORD index, SP_DEVINFO_DATA* device) {
    if (index >= otherDevices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // The list index travels in DevInst, and the two methods below use it to find the same device
    // again.
    device->DevInst = index;
    return TRUE;
}

BOOL PlantedInstaller::GetHardwareId(HDEVINFO, SP_DEVINFO_DATA* device, wchar_t* buffer, DWORD bytes) {
    const std::wstring& id = otherDevices[device->DevInst].hardwareId;
    // Room is needed for the text and two terminators: an ID of 10 characters takes (10 + 2) * 2 =
    // 24 bytes.
    if ((id.size() + 2) * sizeof(wchar_t) > bytes) return FALSE;
    wcscpy(buffer, id.c_str());
    buffer[id.size() + 1] = 0;  // a multi-string
    return TRUE;
}

BOOL PlantedInstaller::RemoveDevice(HDEVINFO, SP_DEVINFO_DATA* device) {
    // The entry is flagged, not erased, so the indexes already handed out in DevInst still fit.
    otherDevices[device->DevInst].removed = true;
    return TRUE;
}

// ---- PlantedComputer --------------------------------------------------------------------

PlantedComputer::PlantedComputer() {
    m_platform.Use(&spooler).Use(&io).Use(&installer).Use(&ports).Use(&clock).Use(&services).Use(&modules);
    // The parallel-port driver is there and nothing answers behind it.
    io.AddReplyDevice(L"\\\\.\\VuziVid1", kVuzIvidQueryId, "");
    // The list is reached without an object and outlives this one, so it is emptied here and in
    // the destructor to keep one test's devices out of the next.
    CPrinterSystem::UsbDeviceIdList().clear();
}

PlantedComputer::~PlantedComputer() {
    CPrinterSystem::UsbDeviceIdList().clear();
    for (const std::wstring& file : m_files) DeleteFileW(file.c_str());
}

void PlantedComputer::AddPrinter(const std::wstring& name, const std::wstring& driver, const std::wstring& port,
                                 DWORD attributes) {
    spooler.printers.emplace_back(name, driver, port, attributes);
    for (const FakeSpooler::Driver& known : spooler.drivers)
        if (known.name == driver) return;
    AddDriver(driver);
}

void PlantedComputer::AddDriver(const std::wstring& name, const std::wstring& dataFile) {
    std::wstring file = dataFile;
    // Only letters and digits of the driver name are kept: "Varnelo LP-1200 Series" becomes
    // VarneloLP1200Series.PPD.
    if (file.empty()) {
        for (wchar_t c : name)
            if (iswalnum(c)) file += c;
        file += L".PPD";
    }
    spooler.drivers.emplace_back(name, spooler.driverDirectory + L"\\3\\" + file);
}

void PlantedComputer::AddTcpPort(const std::wstring& name) { ports.ports.push_back({name, L"TCPMON.DLL", 3}); }

void PlantedComputer::SetParallelDevice(const std::string& deviceId) {
    io.AddReplyDevice(L"\\\\.\\VuziVid1", kVuzIvidQueryId, Ieee1284(deviceId));
    // Windows 98 and Me read the port itself.
    io.AddReplyDevice(L"LPT1:", kLptQueryId9x, Ieee1284(deviceId));
}

void PlantedComputer::AddUsbDevice(const std::string& deviceId) {
    // The counter gives each device its own path, pid_1000 then pid_1001. The interface list and
    // the device must carry the same path, or the enumerated interface could not be opened.
    std::string path = "\\\\?\\usb#vid_04e8&pid_" + std::to_string(1000 + m_usbDevices++) +
                       "#1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    installer.entries[kUsbPrinterInterfaces[0].interfaceClass.Data1].push_back({path});
    io.AddReplyDevice(base::FromCodePage(path, CP_ACP), kUsbPrinterInterfaces[0].dwIoControlCode, Ieee1284(deviceId));
}

void PlantedComputer::AddVersionFile(const std::wstring& dataFile, const std::wstring& version,
                                     const std::wstring& language) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // Swaps the extension, so ABC.PPD gives ABC.VER. A name without a dot is kept whole, because
    // substr accepts npos as the length.
    std::wstring name = dataFile.substr(0, dataFile.find_last_of(L'.')) + L".VER";
    std::wstring path = std::wstring(system) + L"\\" + name;
    std::wstring content = L"[Version]\r\nMainVersion=" + version + L"\r\nLanguage=" + language + L"\r\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string bytes = base::ToCodePage(content, CP_ACP);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Noted only once the file was opened, so the destructor does not delete a path this object
    // failed to create.
    m_files.push_back(path);
}

// ---- reference service ------------------------------------------------------------------

void PointSettingsAtReferenceService() {
    // Tests that delete this key in their set-up must do so before calling this function.
    const wchar_t* key = L"SOFTWARE\\Varnelo\\KT204";
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"ServiceBaseUrl", refsvc::MainUrl());
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"UpdateServiceBaseUrl", refsvc::UpdateUrl());
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"ProbeHost", refsvc::ProbeHost());
}

std::vector<std::string> ServiceTargets(const std::wstring& page) {
    std::vector<std::string> targets;
    std::string log = refsvc::Log(page);
    const std::string marker = "\"target\": \"";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at)) {
        at += marker.size();
        size_t end = log.find('"', at);
        if (end == std::string::npos) break;
        targets.push_back(log.substr(at, end - at));
        // The search resumes at the closing quote, so each pass moves forward and the loop ends.
        at = end;
    }
    return targets;
}
