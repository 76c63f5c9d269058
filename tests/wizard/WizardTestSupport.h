// What the wizard's tasks see around them in a test: a view that records what
// the task shows and answers its questions from a script, a frame that
// records the diagnosis log, and a computer planted behind the printer
// platform's doors. Tasks run on the test thread; nothing here waits.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/ProgramSettings.h"
#include "printers/PrinterSystem.h"
#include "tests/printers/FakeSpooler.h"
#include "tests/printers/FakeUsbBus.h"
#include "tests/printers/Fakes.h"
#include "wizard/WizardHost.h"

// A valid user key of the reference service's default scenario.
constexpr wchar_t kTestUserKey[] = L"VRN24TEST000001";

class RecordingView : public IWizardView {
public:
    struct Text {
        int page, id;
        std::wstring text;
    };
    struct Item {
        int page, id;
        bool on;
    };
    struct Post {
        WPARAM buttons;
        LPARAM pages;
        bool operator==(const Post& other) const { return buttons == other.buttons && pages == other.pages; }
    };
    struct Shown {
        std::wstring text;
        UINT type;
    };
    struct Program {
        std::wstring path, parameters;
    };

    void SetItemText(int page, int controlId, const std::wstring& text) override {
        texts.push_back({page, controlId, text});
    }
    void ShowItem(int page, int controlId, bool show) override { shows.push_back({page, controlId, show}); }
    void EnableItem(int page, int controlId, bool enable) override { enables.push_back({page, controlId, enable}); }
    void PostState(WPARAM buttons, LPARAM pages) override { posts.push_back({buttons, pages}); }
    void SetActivePage(int page) override { pages.push_back(page); }
    int Message(const std::wstring& text, UINT type, int) override;
    void SetListRows(const std::vector<std::vector<std::wstring>>& list) override { rows.push_back(list); }
    void EndSheet(int result) override { ended.push_back(result); }
    void OpenProgram(const std::wstring& path, const std::wstring& parameters) override {
        programs.push_back({path, parameters});
    }
    int RunOnUi(std::function<int()> work, int) override { return work(); }
    void SetFinishText(const std::wstring& text) override { finishTexts.push_back(text); }

    // The last text a control got, "(none)" when it got none.
    std::wstring Last(int page, int controlId) const;
    // Every text a control got, in order.
    std::vector<std::wstring> All(int page, int controlId) const;
    void Clear();

    std::vector<Text> texts;
    std::vector<Item> shows, enables;
    std::vector<Post> posts;
    std::vector<int> pages;
    std::vector<Shown> messages;
    std::deque<int> answers;  // answers to Message in order; IDOK when none is left
    std::vector<std::vector<std::vector<std::wstring>>> rows;
    std::vector<int> ended;
    std::vector<Program> programs;
    std::vector<std::wstring> finishTexts;
};

class FakeWizardHost : public IWizardHost {
public:
    struct Record {
        int group;
        std::wstring driverName, text;
        int detailClass;
    };
    FakeWizardHost();

    const CProgramSettings& WizardSettings() const override { return settings; }
    int WizardOsKind() const override { return osKind; }
    int ServiceError(int code) override;
    int ServiceErrorText(int code, std::wstring& text) override;
    int SendLogRecord(int group, const std::wstring& driverName, const std::wstring& text, int detailClass) override;
    void WriteLocalLine(const std::wstring& text) override { localLines.push_back(text); }
    void SetScanRemoved() override { ++scanRemoved; }

    // The records of one group.
    std::vector<Record> Group(int group) const;

    CProgramSettings settings;
    int osKind;
    std::vector<int> errors;       // codes handed to the service-error handler
    std::deque<int> errorAnswers;  // its answers in order (1 repeat); 0 when none is left
    std::wstring errorText = L"(service failure text)";
    std::vector<Record> records;
    std::vector<std::wstring> localLines;
    int scanRemoved = 0;                          // times the frame's scan-removed flag was set
    std::function<void(const Record&)> onRecord;  // runs after each record
};

// Devices of the Other devices class beside the USB printer interfaces.
class PlantedInstaller : public FakeDeviceInstaller {
public:
    struct Device {
        std::wstring hardwareId;
        bool removed = false;
    };
    std::vector<Device> otherDevices;

    BOOL EnumDevice(HDEVINFO, DWORD index, SP_DEVINFO_DATA* device) override;
    BOOL GetHardwareId(HDEVINFO, SP_DEVINFO_DATA* device, wchar_t* buffer, DWORD bytes) override;
    BOOL RemoveDevice(HDEVINFO, SP_DEVINFO_DATA* device) override;
};

// A computer as the printer layer sees it: the spooler's printers, drivers
// and ports, the device on the parallel port, USB printers and hubs. Nothing
// answers on the parallel port until a test plants a device there.
class PlantedComputer {
public:
    PlantedComputer();
    ~PlantedComputer();

    // A printer and, when missing, its driver (data file NAME.PPD).
    void AddPrinter(const std::wstring& name, const std::wstring& driver, const std::wstring& port,
                    DWORD attributes = 0);
    void AddDriver(const std::wstring& name, const std::wstring& dataFile = L"");
    // A port of the Standard TCP/IP monitor.
    void AddTcpPort(const std::wstring& name);
    // A printer answering with this IEEE 1284 ID on LPT1: or through a USB
    // printer interface.
    void SetParallelDevice(const std::string& deviceId);
    void AddUsbDevice(const std::string& deviceId);
    // A ".VER" file for a driver data file in the system folder (removed again).
    void AddVersionFile(const std::wstring& dataFile, const std::wstring& version, const std::wstring& language);

    FakeSpooler spooler;
    FakeDeviceIo io;
    FakeUsbBus bus{io};
    PlantedInstaller installer;
    FakeSpoolerPorts ports;
    FakeClock clock;
    FakeServiceManager services;
    FakeModuleLoader modules;

private:
    ScopedPlatform m_platform;
    int m_usbDevices = 0;
    std::vector<std::wstring> m_files;
};

// The reference web service for the sheet: its settings under the product key.
void PointSettingsAtReferenceService();
// The request targets the reference service logged for a page, oldest first.
std::vector<std::string> ServiceTargets(const std::wstring& page);
