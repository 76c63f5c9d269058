// The printer's own condition as its device reports it, without any Windows
// header: the USB printer class port status byte, the parallel port's status
// flags (the NT parallel driver's query) and status register (9x), and what
// the diagnosis does about each condition.
#pragma once
#include <cstdint>

// What the device says about itself.
enum DeviceCondition {
    DEVCOND_UNKNOWN = 0,    // the device cannot report (nothing new to say)
    DEVCOND_READY = 1,      // ready, or busy printing
    DEVCOND_NO_PAPER,       // paper empty
    DEVCOND_JAM,            // paper jam
    DEVCOND_COVER_OPEN,     // a cover or door open
    DEVCOND_NO_TONER,       // toner or ink empty
    DEVCOND_OFFLINE,        // switched off line at the device (not selected)
    DEVCOND_SERVICE,        // service needed
    DEVCOND_ERROR,          // an error the interface does not name (jam, cover, toner ...)
    DEVCOND_POWER_OFF,      // the device is switched off
    DEVCOND_NOT_CONNECTED,  // nothing answers on the cable
    DEVCOND_SUPPLIES_LOW,   // toner or ink low, not empty: printing goes on
    DEVCOND_COUNT
};

// ---- USB printer class: the port status byte (IOCTL_USBPRINT_GET_LPT_STATUS) --

constexpr uint8_t kUsbStatusPaperEmpty = 0x20;  // bit 5
constexpr uint8_t kUsbStatusSelected = 0x10;    // bit 4
constexpr uint8_t kUsbStatusNotError = 0x08;    // bit 3

// Paper empty first, then not selected (off line), then an error.
DeviceCondition DecodeUsbPortStatus(uint8_t status);

// ---- Parallel port: the NT parallel driver's status flags -----------------------
// (the byte of IOCTL_PAR_QUERY_INFORMATION)

constexpr uint8_t kParInit = 0x01;
constexpr uint8_t kParAutoFeed = 0x02;
constexpr uint8_t kParPaperEmpty = 0x04;
constexpr uint8_t kParOffLine = 0x08;
constexpr uint8_t kParPowerOff = 0x10;
constexpr uint8_t kParNotConnected = 0x20;
constexpr uint8_t kParBusy = 0x40;
constexpr uint8_t kParSelected = 0x80;

// Not connected and power off first (they explain the other lines), then
// paper empty, then off line or not selected; busy alone is ready.
DeviceCondition DecodeParallelFlags(uint8_t flags);

// ---- Parallel port: the status register (base + 1), as the 9x family reads it --

constexpr uint8_t kLptRegNotError = 0x08;    // nFault high: no error
constexpr uint8_t kLptRegSelected = 0x10;    // Select
constexpr uint8_t kLptRegPaperEmpty = 0x20;  // PError
constexpr uint8_t kLptRegNotBusy = 0x80;     // the register shows Busy inverted

// Paper empty, then not selected, then an error.
DeviceCondition DecodeParallelRegister(uint8_t reg);

// ---- What the diagnosis does -----------------------------------------------------

enum ConditionAction {
    CONDACTION_NONE = 0,  // nothing to say: the diagnosis goes on as before
    CONDACTION_NOTE,      // a note beside the test print, which goes on
    CONDACTION_WAIT,      // the test print waits until the user has mended it
};

struct ConditionRule {
    DeviceCondition eCondition;
    ConditionAction eAction;
    unsigned nNameText;   // short name, in the log record and the local line
    unsigned nTitleText;  // page title, "%s" the driver name (0: none)
    unsigned nGuideText;  // what to do
    int nDetailClass;     // detail class of the log record (0: no record)
};

// The rule of a condition; an out-of-range value is treated as unknown.
const ConditionRule& RuleOf(int condition);

// ---- Which USB printer is the diagnosed one -----------------------------------------

#include <string>
#include <vector>

// The index of the device whose model (the ID's MDL text) stands in the
// driver name, ignoring case; a lone device is taken as it is. -1 when no
// device or more than one fits.
int PickStatusDevice(const std::vector<std::string>& models, const std::string& driverName);
