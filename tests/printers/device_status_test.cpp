// The device's own condition: decoding of the USB port status byte and the
// parallel status flags and register, the diagnosis's rule per condition, and
// the reads through the device doors (fakes).
#include <windows.h>
#include <winioctl.h>
#include <ntddpar.h>
#include <usbprint.h>

#include <gtest/gtest.h>

#include <set>

#include "Fakes.h"
#include "core/OsKind.h"
#include "lang/resource.h"
#include "printers/DeviceStatus.h"

// The program's own constants are compared with the system headers at compile time, so a wrong
// request code or flag stops the build instead of showing up as a device that refuses the query.
static_assert(kUsbPrintGetLptStatus == IOCTL_USBPRINT_GET_LPT_STATUS, "USB port status request");
static_assert(kParQueryInformation == IOCTL_PAR_QUERY_INFORMATION, "parallel status request");
static_assert(kParPaperEmpty == PARALLEL_PAPER_EMPTY && kParOffLine == PARALLEL_OFF_LINE &&
                  kParPowerOff == PARALLEL_POWER_OFF && kParNotConnected == PARALLEL_NOT_CONNECTED &&
                  kParBusy == PARALLEL_BUSY && kParSelected == PARALLEL_SELECTED,
              "parallel status flags as the system defines them");

namespace {

// Shared by the three decoder tables below. The same byte can mean different things to each
// decoder, so cases cannot be moved between tables.
struct ByteCase {
    uint8_t value;
    DeviceCondition expected;
};

// The expected order is paper empty (0x20), then selected (0x10), then no error (0x08). 0x30 has
// 0x20 set, so it is no paper although the printer is selected and in error. 0x08 lacks 0x10 and
// is off line although it shows no error. 0xD0 has 0x10 but neither 0x20 nor 0x08, which leaves
// the error condition.
class UsbStatusByte : public ::testing::TestWithParam<ByteCase> {};
TEST_P(UsbStatusByte, Decodes) { EXPECT_EQ(DecodeUsbPortStatus(GetParam().value), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Table, UsbStatusByte,
                         ::testing::Values(ByteCase{0x18, DEVCOND_READY},          // selected, no error
                                           ByteCase{0xFF & ~0x20, DEVCOND_READY},  // other bits do not matter
                                           ByteCase{0x38, DEVCOND_NO_PAPER},       // paper empty, selected
                                           ByteCase{0x30, DEVCOND_NO_PAPER},       // paper empty with an error
                                           ByteCase{0x20, DEVCOND_NO_PAPER},       // paper empty wins over off line
                                           ByteCase{0x08, DEVCOND_OFFLINE},        // not selected
                                           ByteCase{0x00, DEVCOND_OFFLINE},        // not selected, error
                                           ByteCase{0x10, DEVCOND_ERROR},          // selected, error
                                           ByteCase{0xD0, DEVCOND_ERROR}));

// These flags overlap, so the table fixes which one wins: not connected beats power off, power off
// beats paper empty, paper empty beats off line, and off line beats selected. A byte without the
// selected flag is off line even if no other flag is set, while busy does not spoil a selected
// printer.
class ParallelFlags : public ::testing::TestWithParam<ByteCase> {};
TEST_P(ParallelFlags, Decodes) { EXPECT_EQ(DecodeParallelFlags(GetParam().value), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Table, ParallelFlags,
    ::testing::Values(ByteCase{PARALLEL_SELECTED, DEVCOND_READY},
                      ByteCase{PARALLEL_SELECTED | PARALLEL_BUSY, DEVCOND_READY},  // busy printing
                      ByteCase{PARALLEL_SELECTED | PARALLEL_INIT | PARALLEL_AUTOFEED, DEVCOND_READY},
                      ByteCase{PARALLEL_SELECTED | PARALLEL_PAPER_EMPTY, DEVCOND_NO_PAPER},
                      ByteCase{PARALLEL_PAPER_EMPTY | PARALLEL_OFF_LINE, DEVCOND_NO_PAPER},
                      ByteCase{PARALLEL_OFF_LINE, DEVCOND_OFFLINE},
                      ByteCase{PARALLEL_OFF_LINE | PARALLEL_SELECTED, DEVCOND_OFFLINE},
                      ByteCase{PARALLEL_BUSY, DEVCOND_OFFLINE},  // not selected
                      ByteCase{0, DEVCOND_OFFLINE},
                      ByteCase{PARALLEL_POWER_OFF | PARALLEL_PAPER_EMPTY, DEVCOND_POWER_OFF},
                      ByteCase{PARALLEL_NOT_CONNECTED | PARALLEL_POWER_OFF, DEVCOND_NOT_CONNECTED},
                      ByteCase{PARALLEL_NOT_CONNECTED | PARALLEL_SELECTED, DEVCOND_NOT_CONNECTED}));

// The raw register uses the same three bits as the USB byte: 0x20, 0x10 and 0x08. Bit 0x80 is
// clear while the printer is busy, so 0x58 differs from 0xD8 only in that bit and both are ready.
// 0xC8 has 0x08 set but lacks 0x10, hence off line.
class ParallelRegister : public ::testing::TestWithParam<ByteCase> {};
TEST_P(ParallelRegister, Decodes) { EXPECT_EQ(DecodeParallelRegister(GetParam().value), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Table, ParallelRegister,
                         ::testing::Values(ByteCase{0xD8, DEVCOND_READY},     // not busy, ack high, select, no error
                                           ByteCase{0x58, DEVCOND_READY},     // busy printing
                                           ByteCase{0xF8, DEVCOND_NO_PAPER},  // PError
                                           ByteCase{0xF0, DEVCOND_NO_PAPER},
                                           ByteCase{0xC8, DEVCOND_OFFLINE},  // not selected
                                           ByteCase{0xD0, DEVCOND_ERROR},    // nFault low
                                           ByteCase{0x00, DEVCOND_OFFLINE}));

struct RuleCase {
    // A plain int, so that the table can also pass -1 and DEVCOND_COUNT, which lie outside the
    // valid conditions.
    int condition;
    ConditionAction action;
    unsigned name;
    unsigned title;
    int detailClass;
};

class ConditionRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(ConditionRules, MessageClassAndAction) {
    const ConditionRule& rule = RuleOf(GetParam().condition);
    EXPECT_EQ(rule.eAction, GetParam().action);
    EXPECT_EQ(rule.nNameText, GetParam().name);
    EXPECT_EQ(rule.nTitleText, GetParam().title);
    EXPECT_EQ(rule.nDetailClass, GetParam().detailClass);
    // Rules without an action are also returned for out-of-range input, where the stored condition
    // cannot be expected to equal the one asked for. The condition and the guide text are
    // therefore checked just for rules that act.
    if (rule.eAction != CONDACTION_NONE) {
        EXPECT_EQ(static_cast<int>(rule.eCondition), GetParam().condition);
        EXPECT_NE(rule.nGuideText, 0u);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, ConditionRules,
    ::testing::Values(RuleCase{DEVCOND_UNKNOWN, CONDACTION_NONE, 0, 0, 0},
                      RuleCase{DEVCOND_READY, CONDACTION_NONE, 0, 0, 0},
                      RuleCase{DEVCOND_NO_PAPER, CONDACTION_WAIT, IDS_DEVSTAT_NO_PAPER, IDS_DEVSTAT_NO_PAPER_TITLE, 40},
                      RuleCase{DEVCOND_JAM, CONDACTION_WAIT, IDS_DEVSTAT_JAM, IDS_DEVSTAT_JAM_TITLE, 41},
                      RuleCase{DEVCOND_COVER_OPEN, CONDACTION_WAIT, IDS_DEVSTAT_COVER, IDS_DEVSTAT_COVER_TITLE, 42},
                      RuleCase{DEVCOND_NO_TONER, CONDACTION_WAIT, IDS_DEVSTAT_NO_TONER, IDS_DEVSTAT_NO_TONER_TITLE, 43},
                      RuleCase{DEVCOND_OFFLINE, CONDACTION_WAIT, IDS_DEVSTAT_OFFLINE, IDS_DEVSTAT_OFFLINE_TITLE, 44},
                      RuleCase{DEVCOND_SERVICE, CONDACTION_WAIT, IDS_DEVSTAT_SERVICE, IDS_DEVSTAT_SERVICE_TITLE, 45},
                      RuleCase{DEVCOND_ERROR, CONDACTION_WAIT, IDS_DEVSTAT_ERROR, IDS_DEVSTAT_ERROR_TITLE, 46},
                      RuleCase{DEVCOND_POWER_OFF, CONDACTION_WAIT, IDS_DEVSTAT_POWER_OFF, IDS_DEVSTAT_POWER_OFF_TITLE,
                               47},
                      RuleCase{DEVCOND_NOT_CONNECTED, CONDACTION_WAIT, IDS_DEVSTAT_NOT_CONNECTED,
                               IDS_DEVSTAT_NOT_CONNECTED_TITLE, 48},
                      RuleCase{DEVCOND_SUPPLIES_LOW, CONDACTION_NOTE, IDS_DEVSTAT_SUPPLIES_LOW, 0, 49},
                      RuleCase{-1, CONDACTION_NONE, 0, 0, 0}, RuleCase{DEVCOND_COUNT, CONDACTION_NONE, 0, 0, 0}));

TEST(ConditionRules, EachReportedConditionHasItsOwnDetailClass) {
    std::set<int> classes;
    for (int c = 0; c < DEVCOND_COUNT; ++c)
        if (RuleOf(c).nDetailClass) {
            // insert reports false in second when the class is already in the set, so a number
            // used by two conditions fails here and the message names the later one.
            EXPECT_TRUE(classes.insert(RuleOf(c).nDetailClass).second) << c;
        }
    // The two conditions without a class are unknown and ready. A new condition added without a
    // class of its own breaks this count.
    EXPECT_EQ(classes.size(), static_cast<size_t>(DEVCOND_COUNT - 2));
}

// The result is an index into the model list, or -1 when no single device can be chosen. Case is
// ignored, so "lc-3400mf" fits the driver name at index 1. Two devices of the same model give -1
// rather than the first one, since the status of the wrong printer would mislead.
TEST(PickStatusDevice, ModelInTheDriverNameOrTheLoneDevice) {
    EXPECT_EQ(PickStatusDevice({}, "Varnelo LC-3400MF Series"), -1);
    EXPECT_EQ(PickStatusDevice({""}, "Varnelo LC-3400MF Series"), 0);
    EXPECT_EQ(PickStatusDevice({"LP-1200", "lc-3400mf"}, "Varnelo LC-3400MF Series"), 1);
    EXPECT_EQ(PickStatusDevice({"LP-1200", "LC-3400MF"}, "Varnelo IJ-20 Series"), -1);
    EXPECT_EQ(PickStatusDevice({"LC-3400MF", "LC-3400MF"}, "Varnelo LC-3400MF Series"), -1);  // cannot tell
    EXPECT_EQ(PickStatusDevice({"", "LP-1200"}, "Varnelo LP-1200 Series"), 1);                // empty never fits
}

// ---- Reads through the device doors ------------------------------------------------

IoHandler StatusByte(DWORD code, BYTE value, bool* asked = nullptr) {
    // The captures are copies, so the handler can outlive this call. The flag behind asked is held
    // by pointer and must live as long as the fake device does. It is set before the request code
    // is compared, so a refused query counts as asked too.
    return [=](DWORD c, const std::vector<BYTE>&, BYTE* out, DWORD outSize, DWORD& returned) {
        if (asked) *asked = true;
        // A handler built with a code that the program does not send, such as 0x999, gives a
        // device that opens but refuses the status query.
        if (c != code || outSize < 1) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        out[0] = value;
        returned = 1;
        return TRUE;
    };
}

// The two doors report different conditions, off line at the port and ready at the driver, so the
// result alone shows which one answered. The flag adds that the driver was not even queried.
TEST(ReadDeviceCondition, ParallelThroughThePortFirst) {
    FakeDeviceIo io;
    io.AddDevice(L"LPT1:", StatusByte(kParQueryInformation, PARALLEL_OFF_LINE));
    bool vuzividAsked = false;
    io.AddDevice(L"\\\\.\\VuziVid1", StatusByte(kVuzIvidQueryStatus, PARALLEL_SELECTED, &vuzividAsked));
    ScopedPlatform platform;
    platform.Use(&io);
    EXPECT_EQ(ReadDeviceCondition(L"LPT1:", L"Varnelo LP-1200 Series", OS_WINXP), DEVCOND_OFFLINE);
    EXPECT_FALSE(vuzividAsked);
    EXPECT_EQ(io.OpenHandles(), 0);
}

TEST(ReadDeviceCondition, ParallelThroughOurDriverWhenThePortCannotAnswer) {
    FakeDeviceIo io;
    io.AddDevice(L"\\\\.\\VuziVid1", StatusByte(kVuzIvidQueryStatus, PARALLEL_SELECTED | PARALLEL_PAPER_EMPTY));
    ScopedPlatform platform;
    platform.Use(&io);
    // The fake has no LPT1: yet, so opening the port fails and the driver's device answers.
    // Selected together with paper empty decodes to no paper.
    EXPECT_EQ(ReadDeviceCondition(L"LPT1:", L"x", OS_WIN2000), DEVCOND_NO_PAPER);
    // A port that opens but refuses the query.
    io.AddDevice(L"LPT1:", StatusByte(0x999, 0));
    EXPECT_EQ(ReadDeviceCondition(L"LPT1:", L"x", OS_WIN2000), DEVCOND_NO_PAPER);
    EXPECT_EQ(io.OpenHandles(), 0);
}

TEST(ReadDeviceCondition, ParallelThatCannotReportIsUnknown) {
    FakeDeviceIo io;
    io.AddDevice(L"LPT1:", StatusByte(0x999, 0));
    io.AddDevice(L"\\\\.\\VuziVid1", StatusByte(0x999, 0));
    ScopedPlatform platform;
    platform.Use(&io);
    // Both doors open here and both refuse, which must end as unknown and not as a condition made
    // up from an empty status byte.
    EXPECT_EQ(ReadDeviceCondition(L"LPT1:", L"x", OS_WINXP), DEVCOND_UNKNOWN);
    // The 9x family has no status query; nothing is opened.
    io.opens.clear();
    // The list of opens was cleared first because the read above has already filled it.
    EXPECT_EQ(ReadDeviceCondition(L"LPT1:", L"x", OS_WIN98), DEVCOND_UNKNOWN);
    EXPECT_TRUE(io.opens.empty());
    // A port that is neither parallel nor USB gives unknown even on a system where the queries
    // work.
    EXPECT_EQ(ReadDeviceCondition(L"COM1:", L"x", OS_WINXP), DEVCOND_UNKNOWN);
}

// Tests must file their USB printers in the fake installer under this key for the device search to
// find them.
constexpr DWORD kUsbPrintClassKey = 0x28D78FAD;

// A printer that answers the two requests the USB path makes: its ID, used to match the driver,
// and its status byte. With reports false it still gives its ID but refuses the status.
IoHandler UsbPrinter(const std::string& id, BYTE status, bool reports = true) {
    return [=](DWORD code, const std::vector<BYTE>&, BYTE* out, DWORD outSize, DWORD& returned) {
        if (code == IOCTL_USBPRINT_GET_1284_ID) {
            std::string reply = std::string(2, '\0') + id;
            // The reply starts with a two-byte length, high byte first, that counts itself.
            // "MFG:Varnelo;MDL:LP-1200;" has 24 characters, so this byte becomes 26. The high byte
            // stays 0, which limits test IDs to 253 characters.
            reply[1] = static_cast<char>(reply.size());
            memcpy(out, reply.data(), std::min<size_t>(reply.size(), outSize));
            returned = static_cast<DWORD>(reply.size());
            return TRUE;
        }
        if (code == IOCTL_USBPRINT_GET_LPT_STATUS && reports && outSize >= 1) {
            out[0] = status;
            returned = 1;
            return TRUE;
        }
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    };
}

TEST(ReadDeviceCondition, UsbPrinterOfTheDriverAmongSeveral) {
    FakeDeviceIo io;
    FakeDeviceInstaller installer;
    installer.entries[kUsbPrintClassKey] = {{"\\\\?\\usb#vid_04e8&pid_1111#a"}, {"\\\\?\\usb#vid_04e8&pid_3260#b"}};
    io.AddDevice(L"\\\\?\\usb#vid_04e8&pid_1111#a", UsbPrinter("MFG:Varnelo;MDL:LP-1200;", 0x18));
    io.AddDevice(L"\\\\?\\usb#vid_04e8&pid_3260#b", UsbPrinter("MFG:Varnelo;MDL:LC-3400MF;", 0x38));
    ScopedPlatform platform;
    platform.Use(&io).Use(&installer);
    // The printers hold different conditions, 0x38 for no paper and 0x18 for ready, so picking the
    // wrong one shows in the result. The wanted printer comes second here and first in the next
    // call, which rules out a fixed choice.
    EXPECT_EQ(ReadDeviceCondition(L"USB", L"Varnelo LC-3400MF Series", OS_WINXP), DEVCOND_NO_PAPER);
    EXPECT_EQ(ReadDeviceCondition(L"USB", L"Varnelo LP-1200 Series", OS_WINXP), DEVCOND_READY);
    // Neither model occurs in this driver name, so no printer is picked although both could
    // report.
    EXPECT_EQ(ReadDeviceCondition(L"USB", L"Varnelo IJ-20 Series", OS_WINXP), DEVCOND_UNKNOWN);
    // Covers the printers that were opened for their ID and then passed over, as well as the one
    // whose status was read.
    EXPECT_EQ(io.OpenHandles(), 0);
    EXPECT_EQ(installer.openSets, 0);
}

TEST(ReadDeviceCondition, UsbPrinterThatCannotReportIsUnknown) {
    FakeDeviceIo io;
    FakeDeviceInstaller installer;
    installer.entries[kUsbPrintClassKey] = {{"\\\\?\\usb#vid_04e8&pid_3260#b"}};
    // The ID matches the driver, so the device is chosen, but the status request fails. The 0x38
    // given here is never delivered; if it leaked through, the result would be no paper.
    io.AddDevice(L"\\\\?\\usb#vid_04e8&pid_3260#b", UsbPrinter("MDL:LC-3400MF;", 0x38, false));
    ScopedPlatform platform;
    platform.Use(&io).Use(&installer);
    EXPECT_EQ(ReadDeviceCondition(L"USB", L"Varnelo LC-3400MF Series", OS_WINXP), DEVCOND_UNKNOWN);
    // With no entry left there is no device to ask, and the answer is the same unknown.
    installer.entries[kUsbPrintClassKey].clear();
    EXPECT_EQ(ReadDeviceCondition(L"USB", L"Varnelo LC-3400MF Series", OS_WINXP), DEVCOND_UNKNOWN);
    installer.functionsPresent = false;
    EXPECT_EQ(ReadDeviceCondition(L"USB", L"Varnelo LC-3400MF Series", OS_WINXP), DEVCOND_UNKNOWN);
}

}  // namespace
