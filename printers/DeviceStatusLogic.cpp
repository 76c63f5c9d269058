/*
 * Decodes raw status bits into one condition and looks up what the diagnosis does about it.
 * Several bits can be set at once, so each decoder is a chain of tests in which the first match
 * wins, and the order of the tests is the priority. The rules sit in a constant table indexed by
 * condition. A separate text match decides which of several USB devices a driver name belongs to.
 * Nothing here keeps state between calls.
 */
#include "DeviceStatusLogic.h"

#include "lang/resource.h"

namespace {

// Detail classes of the device-condition records.
constexpr int kClassNoPaper = 40;
constexpr int kClassJam = 41;
constexpr int kClassCoverOpen = 42;
constexpr int kClassNoToner = 43;
constexpr int kClassOffline = 44;
constexpr int kClassService = 45;
constexpr int kClassError = 46;
constexpr int kClassPowerOff = 47;
constexpr int kClassNotConnected = 48;
constexpr int kClassSuppliesLow = 49;

// RuleOf indexes by position and does not look at eCondition, so the rows must stand in the order
// of the enum. A new condition needs its row at the same place.
const ConditionRule kRules[DEVCOND_COUNT] = {
    {DEVCOND_UNKNOWN, CONDACTION_NONE, 0, 0, 0, 0},
    {DEVCOND_READY, CONDACTION_NONE, 0, 0, 0, 0},
    {DEVCOND_NO_PAPER, CONDACTION_WAIT, IDS_DEVSTAT_NO_PAPER, IDS_DEVSTAT_NO_PAPER_TITLE, IDS_DEVSTAT_NO_PAPER_GUIDE,
     kClassNoPaper},
    {DEVCOND_JAM, CONDACTION_WAIT, IDS_DEVSTAT_JAM, IDS_DEVSTAT_JAM_TITLE, IDS_DEVSTAT_JAM_GUIDE, kClassJam},
    {DEVCOND_COVER_OPEN, CONDACTION_WAIT, IDS_DEVSTAT_COVER, IDS_DEVSTAT_COVER_TITLE, IDS_DEVSTAT_COVER_GUIDE,
     kClassCoverOpen},
    {DEVCOND_NO_TONER, CONDACTION_WAIT, IDS_DEVSTAT_NO_TONER, IDS_DEVSTAT_NO_TONER_TITLE, IDS_DEVSTAT_NO_TONER_GUIDE,
     kClassNoToner},
    {DEVCOND_OFFLINE, CONDACTION_WAIT, IDS_DEVSTAT_OFFLINE, IDS_DEVSTAT_OFFLINE_TITLE, IDS_DEVSTAT_OFFLINE_GUIDE,
     kClassOffline},
    {DEVCOND_SERVICE, CONDACTION_WAIT, IDS_DEVSTAT_SERVICE, IDS_DEVSTAT_SERVICE_TITLE, IDS_DEVSTAT_SERVICE_GUIDE,
     kClassService},
    {DEVCOND_ERROR, CONDACTION_WAIT, IDS_DEVSTAT_ERROR, IDS_DEVSTAT_ERROR_TITLE, IDS_DEVSTAT_ERROR_GUIDE, kClassError},
    {DEVCOND_POWER_OFF, CONDACTION_WAIT, IDS_DEVSTAT_POWER_OFF, IDS_DEVSTAT_POWER_OFF_TITLE,
     IDS_DEVSTAT_POWER_OFF_GUIDE, kClassPowerOff},
    {DEVCOND_NOT_CONNECTED, CONDACTION_WAIT, IDS_DEVSTAT_NOT_CONNECTED, IDS_DEVSTAT_NOT_CONNECTED_TITLE,
     IDS_DEVSTAT_NOT_CONNECTED_GUIDE, kClassNotConnected},
    {DEVCOND_SUPPLIES_LOW, CONDACTION_NOTE, IDS_DEVSTAT_SUPPLIES_LOW, 0, IDS_DEVSTAT_SUPPLIES_LOW_GUIDE,
     kClassSuppliesLow},
};

}  // namespace

// Selected and NotError report good news when set, so 0x18 is ready, 0x10 is an error and 0x00 is
// off line. 0x38 is no paper, although the other two bits are fine.
DeviceCondition DecodeUsbPortStatus(uint8_t status) {
    if (status & kUsbStatusPaperEmpty) return DEVCOND_NO_PAPER;
    if (!(status & kUsbStatusSelected)) return DEVCOND_OFFLINE;
    if (!(status & kUsbStatusNotError)) return DEVCOND_ERROR;
    return DEVCOND_READY;
}

// 0xC0 (selected and busy) is ready; 0x00 is off line because the selected bit is missing.
DeviceCondition DecodeParallelFlags(uint8_t flags) {
    if (flags & kParNotConnected) return DEVCOND_NOT_CONNECTED;
    if (flags & kParPowerOff) return DEVCOND_POWER_OFF;
    if (flags & kParPaperEmpty) return DEVCOND_NO_PAPER;
    if ((flags & kParOffLine) || !(flags & kParSelected)) return DEVCOND_OFFLINE;
    return DEVCOND_READY;
}

DeviceCondition DecodeParallelRegister(uint8_t reg) {
    if (reg & kLptRegPaperEmpty) return DEVCOND_NO_PAPER;
    if (!(reg & kLptRegSelected)) return DEVCOND_OFFLINE;
    if (!(reg & kLptRegNotError)) return DEVCOND_ERROR;
    return DEVCOND_READY;
}

// The reference points into the static table, so it stays valid and must not be freed.
const ConditionRule& RuleOf(int condition) {
    if (condition < 0 || condition >= DEVCOND_COUNT) return kRules[DEVCOND_UNKNOWN];
    return kRules[condition];
}

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// An empty needle matches nothing, so a device that gave no model is not picked by accident.
bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        size_t i = 0;
        while (i < needle.size() && UpperAscii(haystack[start + i]) == UpperAscii(needle[i])) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

}  // namespace

// With driver name "Laser 1200 PCL", the models "1200" and "120" both occur in it, so the second
// match returns -1 rather than choosing between them.
int PickStatusDevice(const std::vector<std::string>& models, const std::string& driverName) {
    if (models.size() == 1) return 0;
    int picked = -1;
    for (size_t i = 0; i < models.size(); ++i) {
        if (!ContainsNoCase(driverName, models[i])) continue;
        if (picked >= 0) return -1;
        picked = static_cast<int>(i);
    }
    return picked;
}
