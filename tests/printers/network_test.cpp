// Network ports and reachability: port kinds (fake port list), addresses (a
// private machine registry), print shares (fake share libraries), the
// network check and the ICMP echo (fake sockets and clock: no traffic).
#include <gtest/gtest.h>
#include <windows.h>
#include <lm.h>

#include <map>
#include <memory>

#include "Fakes.h"
#include "tests/common/RegTools.h"
#include "printers/IcmpPacket.h"
#include "printers/NetworkPing.h"
#include "printers/PortIdentLogic.h"
#include "printers/PrinterSystem.h"
#include "core/OsKind.h"

namespace {

class ScopedOsKind {
public:
    // Guards can be nested: each keeps the value it found, and scopes end in reverse order, so a
    // test may set another kind on top of the fixture's.
    explicit ScopedOsKind(int kind) : m_saved(g_nOsKind) { g_nOsKind = kind; }
    ~ScopedOsKind() { g_nOsKind = m_saved; }

private:
    int m_saved;
};

// ---- Port kinds and addresses -----------------------------------------------------------

TEST(NetworkPortKind, FromTheSpoolersPortList) {
    FakeSpoolerPorts spooler;
    // The port is listed in lower case and asked for in upper case, so the lookup must ignore
    // case.
    spooler.ports = {{L"LPT1:", L"Local Port", 1}, {L"printhost", L"LPR Port", 0}, {L"IP_10.0.0.5", L"TCPMON.DLL", 1}};
    ScopedPlatform platform;
    platform.Use(&spooler);
    CPrinterSystem system;
    EXPECT_EQ(system.GetNetworkPortKind(L"PRINTHOST"), NETPORT_LPR);
    EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.0.0.5"), NETPORT_TCPMON);
    // The port is found here, but its monitor is a local one, which is not a network kind.
    EXPECT_EQ(system.GetNetworkPortKind(L"LPT1:"), NETPORT_NONE);
    spooler.enumerationFails = true;
    EXPECT_EQ(system.GetNetworkPortKind(L"PRINTHOST"), NETPORT_NONE);
    spooler.enumerationFails = false;
    spooler.ports.clear();
    EXPECT_EQ(system.GetNetworkPortKind(L"PRINTHOST"), NETPORT_NONE);
}

// Ends in a backslash so that a monitor's name can be appended directly. The layouts below it
// differ: Standard TCP/IP Port and LPR Port keep their ports under a Ports subkey, the Varnelo
// monitor directly under its own key.
const std::wstring kMonitors = L"System\\CurrentControlSet\\Control\\Print\\Monitors\\";

// Where the spooler names no monitor for a port (Wine's knows only its local
// one), the monitor whose data holds the port's address gives its kind.
TEST(NetworkPortKind, FromTheMonitorsDataWhereTheSpoolerNamesNoMonitor) {
    // The key says where the address is stored and the kind what the lookup must conclude from it.
    // The last row stores data for the port ending in .12 while the test asks for .11, so it must
    // find nothing.
    struct {
        const char* name;
        std::wstring key;
        const wchar_t* value;
        int kind;
    } cases[] = {
        {"TcpMon", kMonitors + L"Standard TCP/IP Port\\Ports\\IP_10.77.0.11", L"IPAddress", NETPORT_TCPMON},
        {"Varnelo", kMonitors + L"Varnelo Network Printer Port\\IP_10.77.0.11", L"IP", NETPORT_VARNELO},
        {"Lpr", kMonitors + L"LPR Port\\Ports\\IP_10.77.0.11", L"Server Name", NETPORT_LPR},
        {"AnotherPortsData", kMonitors + L"Standard TCP/IP Port\\Ports\\IP_10.77.0.12", L"IPAddress", NETPORT_NONE},
    };
    for (const auto& c : cases) {
        // A new registry for each row, so that the data of an earlier monitor cannot answer for a
        // later one.
        ScopedMachineRegistry machine;
        ASSERT_TRUE(machine.Active());
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, c.key, c.value, L"10.77.0.11"));
        FakeSpoolerPorts spooler;
        // The port asked for is missing from the list at first, so its kind can come from the
        // registry alone.
        spooler.ports = {{L"LPT1:", L"Local Port", 1}, {L"FILE:", L"Local Port", 1}};
        ScopedPlatform platform;
        platform.Use(&spooler);
        CPrinterSystem system;
        EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.77.0.11"), c.kind) << c.name;
        // Listed without a monitor's name: the same.
        spooler.ports.push_back({L"IP_10.77.0.11", L"", 1});
        EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.77.0.11"), c.kind) << c.name;
        // A port the spooler gives a monitor keeps the spooler's word.
        spooler.ports.back().monitor = L"Local Port";
        // The registry data is still there, so this shows that a named monitor outranks it.
        EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.77.0.11"), NETPORT_NONE) << c.name;
        // A spooler that cannot be asked gives no kind.
        spooler.enumerationFails = true;
        // An enumeration that fails is not the same as a port that is not listed: it must not fall
        // back to the registry.
        EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.77.0.11"), NETPORT_NONE) << c.name;
    }
}

// The row stores one value in the registry and then asks for port P1 with the given kind. Kind and
// key are separate so that a row can make them disagree.
struct AddressCase {
    const char* name;
    int kind;
    std::wstring key;
    const wchar_t* value;
    std::wstring stored;
    bool read;
};

class NetworkPortAddress : public testing::TestWithParam<AddressCase> {};

// A value of 20 characters is refused as a whole, not cut to fit.
TEST_P(NetworkPortAddress, ReadsAtMost19Characters) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    const AddressCase& c = GetParam();
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, c.key, c.value, c.stored));
    CPrinterSystem system;
    // A recognizable old value shows that a failed read leaves the caller's string as it was.
    std::wstring address = L"before";
    EXPECT_EQ(system.GetNetworkPortAddress(L"P1", address, c.kind), c.read);
    EXPECT_EQ(address, c.read ? c.stored : L"before");
}

// The last two rows store readable LPR data but ask with no kind or with the TCP/IP kind. Both
// must fail, because the kind alone chooses the key that is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkPortAddress,
    testing::Values(
        AddressCase{"TcpMon", NETPORT_TCPMON, kMonitors + L"Standard TCP/IP Port\\Ports\\P1", L"IPAddress",
                    L"192.168.100.200", true},
        AddressCase{"Varnelo", NETPORT_VARNELO, kMonitors + L"Varnelo Network Printer Port\\P1", L"IP", L"10.1.2.3",
                    true},
        AddressCase{"Lpr", NETPORT_LPR, kMonitors + L"LPR Port\\Ports\\P1", L"Server Name", L"printhost", true},
        AddressCase{"NineteenCharacters", NETPORT_LPR, kMonitors + L"LPR Port\\Ports\\P1", L"Server Name",
                    L"host-with-19-chars", true},
        AddressCase{"TwentyCharacters", NETPORT_LPR, kMonitors + L"LPR Port\\Ports\\P1", L"Server Name",
                    L"host-with-20-chars.x", false},
        AddressCase{"KindZero", NETPORT_NONE, kMonitors + L"LPR Port\\Ports\\P1", L"Server Name", L"printhost", false},
        AddressCase{"OtherKindsKey", NETPORT_TCPMON, kMonitors + L"LPR Port\\Ports\\P1", L"Server Name", L"printhost",
                    false}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// ---- Print shares -------------------------------------------------------------------------

struct Share {
    std::wstring name, path;
    DWORD type;
};
// One reply of the enumeration. ERROR_MORE_DATA as its code tells the caller to ask again for the
// next batch.
struct Batch {
    NET_API_STATUS rc;
    std::vector<Share> shares;
};

// NETAPI32's share enumeration, scripted batch by batch.
struct NtShareServer {
    std::vector<Batch> batches;
    // Index of the batch the next call returns. A test that scripts new batches after a call must
    // set it back to 0, or the calls go on from the old position.
    size_t next = 0;
    std::vector<std::wstring> servers;
    // One entry per call, so the sizes of these lists also tell how often the function was called.
    std::vector<DWORD> levels, preferred, resumes;
    // Owns what one returned buffer points to: the entries hold raw pointers into the texts, so
    // both must live until the buffer is freed.
    struct Storage {
        std::vector<SHARE_INFO_2> entries;
        std::vector<std::wstring> texts;
    };
    // Keyed by the pointer given to the caller. An entry left over at the end is a buffer the
    // caller did not free.
    std::map<void*, std::unique_ptr<Storage>> buffers;
    int freed = 0;
};
// Set by the fixture's SetUp. The callbacks below use it without a check, so they work only while
// a fixture is active.
NtShareServer* g_nt = nullptr;

// Records the arguments, then hands out the next scripted batch. A batch without shares leaves the
// buffer null and the counts 0, whatever its code.
NET_API_STATUS WINAPI FakeNetShareEnum(LPWSTR server, DWORD level, LPBYTE* buffer, DWORD preferred, LPDWORD read,
                                       LPDWORD total, LPDWORD resume) {
    g_nt->servers.push_back(server ? server : L"");
    g_nt->levels.push_back(level);
    g_nt->preferred.push_back(preferred);
    // 0xFFFFFFFF stands for a caller that passed no resume handle, which keeps it apart from a
    // handle of 0.
    g_nt->resumes.push_back(resume ? *resume : 0xFFFFFFFF);
    *buffer = nullptr;
    *read = *total = 0;
    // A caller that asks beyond the script gets an error, so an enumeration that misses its end
    // stops here instead of looping.
    if (g_nt->next >= g_nt->batches.size()) return ERROR_BAD_NETPATH;
    const Batch& batch = g_nt->batches[g_nt->next++];
    if (!batch.shares.empty()) {
        auto storage = std::make_unique<NtShareServer::Storage>();
        // Room for both strings of every share, so that push_back never reallocates. A
        // reallocation would move the strings, and short ones keep their characters inside the
        // object, so the name and path pointers already taken would dangle.
        storage->texts.reserve(batch.shares.size() * 2);
        for (const Share& share : batch.shares) {
            storage->texts.push_back(share.name);
            // The structure wants writable text, so the pointer is taken from the string's first
            // character rather than from c_str().
            wchar_t* name = &storage->texts.back()[0];
            storage->texts.push_back(share.path);
            wchar_t* path = &storage->texts.back()[0];
            SHARE_INFO_2 entry = {};
            entry.shi2_netname = name;
            entry.shi2_type = share.type;
            entry.shi2_path = path;
            storage->entries.push_back(entry);
        }
        *buffer = reinterpret_cast<LPBYTE>(storage->entries.data());
        // Moving the unique_ptr does not move the Storage it owns, so the pointer already given
        // out stays valid.
        g_nt->buffers[*buffer] = std::move(storage);
        *read = static_cast<DWORD>(batch.shares.size());
    }
    // The handle follows from the position: 100 after the first batch, 200 after the second. A
    // caller that does not pass it back is seen in the recorded resumes.
    if (resume) *resume = static_cast<DWORD>(g_nt->next * 100);
    return batch.rc;
}

// Counts a buffer once, when it is one of those handed out. A null, unknown or already freed
// pointer changes nothing but still gets success.
NET_API_STATUS WINAPI FakeNetApiBufferFree(LPVOID buffer) {
    if (g_nt->buffers.erase(buffer)) ++g_nt->freed;
    return NERR_Success;
}

// SVRAPI's record on Windows 9x.
#pragma pack(push, 1)
struct ShareInfo1 {
    // Twelve characters and the terminating zero.
    char netname[13];
    // Puts the type at offset 14. With a 4-byte pointer the packed record is 20 bytes long, so a
    // 400-byte buffer holds 20 of them.
    char pad;
    unsigned short type;
    char* remark;
};
#pragma pack(pop)

// The 9x enumeration has no batches here: a call gets the whole list, as far as it fits, together
// with rc.
struct NinetyXShareServer {
    unsigned rc = NERR_Success;
    std::vector<std::pair<std::string, unsigned short>> shares;
    std::vector<std::string> servers;
    std::vector<short> levels;
    std::vector<unsigned short> sizes;
};
NinetyXShareServer* g_9x = nullptr;

// Writes as many records as the buffer holds. When some do not fit, read stays below total, but
// the return code is still the scripted one.
unsigned WINAPI FakeNetShareEnum9x(const char* server, short level, char* buffer, unsigned short size,
                                   unsigned short* read, unsigned short* total) {
    g_9x->servers.push_back(server ? server : "");
    g_9x->levels.push_back(level);
    g_9x->sizes.push_back(size);
    auto* entries = reinterpret_cast<ShareInfo1*>(buffer);
    unsigned short n = 0;
    for (const auto& share : g_9x->shares) {
        // Tests the size including the record about to be written, so nothing is written past the
        // caller's buffer.
        if ((n + 1) * sizeof(ShareInfo1) > size) break;
        memset(&entries[n], 0, sizeof(ShareInfo1));
        // Copies at most 12 characters into the zeroed 13-byte field, so the name is terminated
        // even when it is cut.
        strncpy(entries[n].netname, share.first.c_str(), 12);
        entries[n].type = share.second;
        ++n;
    }
    *read = n;
    *total = static_cast<unsigned short>(g_9x->shares.size());
    // The records are filled in even when rc is an error, so a caller that ignored the code would
    // find shares it must not count.
    return g_9x->rc;
}

// The platform is declared after the fakes it points to, so it is destroyed before them.
struct ShareFixture : testing::Test {
    NtShareServer nt;
    NinetyXShareServer ninetyX;
    FakeModuleLoader modules;
    FakeSpoolerPorts spooler;
    FakeSockets sockets;
    FakeClock clock;
    ScopedPlatform platform;
    // The process-wide kind says otherwise: the layer goes by the kind it is given.
    ScopedOsKind os{OS_WIN98};
    // Both libraries export a function of the same name with different parameters, so loading the
    // wrong one would call through the wrong signature. The fakes are complete before any test
    // body runs.
    void SetUp() override {
        g_nt = &nt;
        g_9x = &ninetyX;
        modules.AddLibrary(L"NETAPI32.DLL", {{"NetShareEnum", AsProc(&FakeNetShareEnum)},
                                             {"NetApiBufferFree", AsProc(&FakeNetApiBufferFree)}});
        modules.AddLibrary(L"SVRAPI.DLL", {{"NetShareEnum", AsProc(&FakeNetShareEnum9x)}});
        sockets.clock = &clock;
        platform.Use(&modules).Use(&spooler).Use(&sockets).Use(&clock);
    }
    // Clears the pointers before the servers they point to are destroyed with the fixture.
    void TearDown() override {
        g_nt = nullptr;
        g_9x = nullptr;
    }
};

// Both its name and its path would match LASER, so its type is the only thing that can rule it
// out.
const Share kDisk{L"LASER", L"C:\\LASER", 0};

// The first batch holds a disk share and a queue whose path does not match, so the hit must come
// from the second. Its path, "Laser,LocalsplOnly", contains the wanted name in another case and
// with text after it.
TEST_F(ShareFixture, PrintShareWhosePathHoldsTheNameAcrossBatches) {
    nt.batches = {{ERROR_MORE_DATA, {kDisk, {L"HP", L"LPT1:", STYPE_PRINTQ}}},
                  {NERR_Success, {{L"OFFICE", L"Laser,LocalsplOnly", STYPE_PRINTQ}}}};
    CPrinterSystem system;
    EXPECT_EQ(system.FindPrintShare(L"\\\\pc1\\laser", 1, OS_WINXP), 1);
    // The server part is cut from the connection name, put in upper case and sent again for each
    // batch.
    EXPECT_EQ(nt.servers, (std::vector<std::wstring>{L"\\\\PC1", L"\\\\PC1"}));
    EXPECT_EQ(nt.levels, (std::vector<DWORD>{2, 2}));
    EXPECT_EQ(nt.preferred, (std::vector<DWORD>{8192, 8192}));
    // The first call starts at 0, the second passes back the 100 returned with the first batch.
    EXPECT_EQ(nt.resumes, (std::vector<DWORD>{0, 100}));
    EXPECT_EQ(nt.freed, 2);
    EXPECT_TRUE(nt.buffers.empty());
    // The library is released again once the search is done.
    EXPECT_EQ(modules.loaded, 0);
}

// Flag 0 searches the share's name and flag 1 its path. The filler x in the other field makes sure
// that a hit can come from one side only. At the 40-character limit, 35 dashes and LASER make
// exactly 40 and match, while 36 dashes push the R to position 41 and the match is lost.
TEST_F(ShareFixture, PathFlagChoosesPathOrName) {
    struct Case {
        Share share;
        int pathFlag;
        int found;
    } cases[] = {
        {{L"LASER", L"x", STYPE_PRINTQ}, 0, 1},
        {{L"LASER", L"x", STYPE_PRINTQ}, 1, 0},
        {{L"x", L"LASER", STYPE_PRINTQ}, 1, 1},
        {{L"x", L"LASER", STYPE_PRINTQ}, 0, 0},
        {kDisk, 0, 0},  // not a print queue
        // Only the first 40 characters are compared.
        {{L"x", std::wstring(36, L'-') + L"LASER", STYPE_PRINTQ}, 1, 0},
        {{L"x", std::wstring(35, L'-') + L"LASER", STYPE_PRINTQ}, 1, 1},
    };
    for (const Case& c : cases) {
        nt.batches = {{NERR_Success, {c.share}}};
        // The script index survives from the previous row, so without this the new batch would not
        // be reached.
        nt.next = 0;
        CPrinterSystem system;
        EXPECT_EQ(system.FindPrintShare(L"\\\\PC1\\LASER", c.pathFlag, OS_WINXP), c.found)
            << std::string(c.share.path.begin(), c.share.path.end()) << " flag " << c.pathFlag;
    }
}

TEST_F(ShareFixture, FailingServerEndsTheEnumeration) {
    CPrinterSystem system;
    nt.batches = {{ERROR_BAD_NETPATH, {}}};
    EXPECT_EQ(system.FindPrintShare(L"\\\\PC1\\LASER", 1, OS_WINXP), 0);
    // A share found in an earlier batch stays found.
    nt.batches = {{ERROR_MORE_DATA, {{L"LASER", L"LASER", STYPE_PRINTQ}}}, {ERROR_BAD_NETPATH, {}}};
    nt.next = 0;
    EXPECT_EQ(system.FindPrintShare(L"\\\\PC1\\LASER", 1, OS_WINXP), 1);
    // Both batches were fetched: the search goes on after a hit, and the later error does not take
    // the hit back.
    EXPECT_EQ(nt.next, 2u);
}

TEST_F(ShareFixture, MissingLibraryOrFunctionGivesZero) {
    CPrinterSystem system;
    FakeModuleLoader empty;
    // The library loads but has no functions, which is a different failure from a library that
    // does not load.
    empty.AddLibrary(L"NETAPI32.DLL", {});
    platform.Use(&empty);
    EXPECT_EQ(system.FindPrintShare(L"\\\\PC1\\LASER", 1, OS_WINXP), 0);
    FakeModuleLoader none;
    platform.Use(&none);
    EXPECT_EQ(system.FindPrintShare(L"\\\\PC1\\LASER", 1, OS_WINXP), 0);
    // One attempt with one name: no second library is tried.
    EXPECT_EQ(none.loads, std::vector<std::wstring>{L"NETAPI32.DLL"});
    EXPECT_EQ(empty.loaded, 0) << "the library without the function is freed";
}

// The process-wide kind is set to XP against the 9x kind passed in, so the argument must decide.
// The record has no path, so the name is searched even with path flag 1: OFFICELASER contains
// LASER, while the share named exactly LASER has type 0 and does not count.
TEST_F(ShareFixture, NinetyXUsesTheServerLibrary) {
    ScopedOsKind processWide(OS_WINXP);
    ninetyX.shares = {{"LASER", 0}, {"OFFICELASER", 1}};
    CPrinterSystem system;
    EXPECT_EQ(system.FindPrintShare(L"\\\\pc1\\laser", 1, OS_WIN98), 1);
    EXPECT_EQ(ninetyX.servers, std::vector<std::string>{"\\\\PC1"});
    EXPECT_EQ(ninetyX.levels, std::vector<short>{1});
    // A single entry also shows that the call is made once, with a buffer of 400 bytes.
    EXPECT_EQ(ninetyX.sizes, std::vector<unsigned short>{400});
    EXPECT_TRUE(nt.servers.empty());

    struct Case {
        unsigned rc;
        std::vector<std::pair<std::string, unsigned short>> shares;
        int found;
    } cases[] = {
        {NERR_Success, {{"LASER", 0}}, 0},       // a disk share
        {ERROR_MORE_DATA, {{"LASER", 1}}, 1},    // more data still counts
        {ERROR_BAD_NETPATH, {{"LASER", 1}}, 0},  // the server failed
        {NERR_Success, {}, 0},                   // no entries
    };
    for (const Case& c : cases) {
        ninetyX.rc = c.rc;
        ninetyX.shares = c.shares;
        EXPECT_EQ(system.FindPrintShare(L"\\\\PC1\\LASER", 0, OS_WIN98), c.found) << c.rc;
    }
    // Every search above released its library, those that failed included.
    EXPECT_EQ(modules.loaded, 0);
}

// ---- CheckNetworkPrinter --------------------------------------------------------------------

TEST_F(ShareFixture, SharedConnectionIsReachableWhenItsServerHasTheShare) {
    // The share is named LJ and LASER is its path, so for a printer connection the path is what
    // gets compared.
    nt.batches = {{NERR_Success, {{L"LJ", L"LASER", STYPE_PRINTQ}}}};
    CPrinterSystem system;
    EXPECT_EQ(system.CheckNetworkPrinter(L"\\\\PC1\\LASER", L"Ne00:", NETKIND_NETWORK, OS_WINXP), NETCHECK_REACHABLE);
    nt.batches = {{ERROR_BAD_NETPATH, {}}};
    nt.next = 0;
    EXPECT_EQ(system.CheckNetworkPrinter(L"\\\\PC1\\LASER", L"Ne00:", NETKIND_NETWORK, OS_WINXP),
              NETCHECK_NOT_REACHABLE);
    // A share is judged by its server's list alone; no host name is looked up for a ping.
    EXPECT_TRUE(sockets.resolved.empty());
}

TEST_F(ShareFixture, NetworkKind2WithoutConnectionLooksAtThePortsShareName) {
    // Here INK is the share's name and the path is x: when the share comes from the port, the name
    // is compared instead of the path.
    nt.batches = {{NERR_Success, {{L"INK", L"x", STYPE_PRINTQ}}}};
    CPrinterSystem system;
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office printer", L"\\\\PC2\\INK", NETKIND_NETWORK, OS_WINXP),
              NETCHECK_REACHABLE);
    EXPECT_EQ(nt.servers, std::vector<std::wstring>{L"\\\\PC2"});
}

// Same port as in the test before, but with a 9x kind passed in and XP set process-wide. The check
// must hand its own argument on to the share search.
TEST_F(ShareFixture, TheShareSearchRunsForTheKindTheCheckIsGiven) {
    ScopedOsKind processWide(OS_WINXP);
    ninetyX.shares = {{"INK", 1}};
    CPrinterSystem system;
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office printer", L"\\\\PC2\\INK", NETKIND_NETWORK, OS_WINME),
              NETCHECK_REACHABLE);
    EXPECT_EQ(ninetyX.servers, std::vector<std::string>{"\\\\PC2"});
    EXPECT_TRUE(nt.servers.empty());
}

// The port looks like a TCP/IP port, but a printer name that is a connection takes precedence, so
// no socket is opened.
TEST_F(ShareFixture, NetworkKind3ConnectionUsesTheShare) {
    nt.batches = {{NERR_Success, {{L"x", L"LASER", STYPE_PRINTQ}}}};
    CPrinterSystem system;
    EXPECT_EQ(system.CheckNetworkPrinter(L"\\\\PC1\\LASER", L"IP_10.0.0.5", NETKIND_MONITORED, OS_WINXP),
              NETCHECK_REACHABLE);
    EXPECT_EQ(sockets.opened, 0);
}

// The readiness values answer the waits in turn: 1 for readable, 0 for a timeout, -1 for a failed
// wait.
struct PingOutcome {
    bool resolves;
    std::vector<int> readiness;
    int result;
};

TEST_F(ShareFixture, NetworkKind3PortPingsTheMonitorsAddress) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    spooler.ports = {{L"IP_10.0.0.5", L"TCPMON.DLL", 1}};
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, kMonitors + L"Standard TCP/IP Port\\Ports\\IP_10.0.0.5", L"IPAddress",
                             L"10.0.0.5"));
    // The print port (9100 without a number in the port's data) takes the connection.
    sockets.tcp[{0x0500000A, 9100}] = TCP_OPEN;
    // The first two rows both hold one answer in three attempts and differ only in its place: the
    // check follows the last attempt. An unresolved name has a result of its own, while a socket
    // failure is reported as not reachable.
    const PingOutcome outcomes[] = {
        {true, {0, 0, 1}, NETCHECK_REACHABLE},      // the last attempt answered
        {true, {1, 0, 0}, NETCHECK_NOT_REACHABLE},  // not answering now
        {false, {}, NETCHECK_NOT_RESOLVED},         // the name does not resolve
        {true, {-1}, NETCHECK_NOT_REACHABLE},       // socket failure
    };
    for (const PingOutcome& o : outcomes) {
        // The fake sockets outlive the rows, so the host of an earlier row would otherwise still
        // resolve.
        sockets.hosts.clear();
        if (o.resolves) sockets.hosts["10.0.0.5"] = 0x0500000A;
        sockets.readiness = o.readiness;
        sockets.resolved.clear();
        sockets.waits.clear();
        CPrinterSystem system;
        EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"IP_10.0.0.5", NETKIND_MONITORED, OS_WINXP), o.result);
        // The name looked up is the address from the registry, not the port's name with its IP_
        // prefix.
        EXPECT_EQ(sockets.resolved, std::vector<std::string>{"10.0.0.5"});
    }
}

// Reachable is more than an echo: the port the monitor prints to must take a
// connection (Standard TCP/IP: its number or LPR's 515; the maker's: 9100;
// LPR: 515).
TEST_F(ShareFixture, AnAnsweringHostMustAlsoTakeThePrintPort) {
    // Separates what the registry says from the port that must be probed. In LprTcpMon the stored
    // number is 9100, but protocol 2 makes the check use 515; in RawTcpMon protocol 1 uses the
    // stored 9101.
    struct {
        const char* name;
        SpoolerPort port;
        std::wstring key;
        const wchar_t* value;
        DWORD protocol, number;  // Standard TCP/IP data (0: none)
        uint16_t printPort;
    } cases[] = {
        {"RawTcpMon", {L"IP_10.0.0.5", L"TCPMON.DLL", 1}, kMonitors + L"Standard TCP/IP Port\\Ports\\IP_10.0.0.5",
         L"IPAddress", 1, 9101, 9101},
        {"LprTcpMon", {L"IP_10.0.0.5", L"TCPMON.DLL", 1}, kMonitors + L"Standard TCP/IP Port\\Ports\\IP_10.0.0.5",
         L"IPAddress", 2, 9100, 515},
        {"Varnelo", {L"IP_10.0.0.5", L"Varnelo Network Printer Port", 1},
         kMonitors + L"Varnelo Network Printer Port\\IP_10.0.0.5", L"IP", 0, 0, 9100},
        {"Lpr", {L"IP_10.0.0.5", L"LPR Port", 0}, kMonitors + L"LPR Port\\Ports\\IP_10.0.0.5", L"Server Name", 0, 0,
         515},
    };
    for (const auto& c : cases) {
        // A refused connection and one without an answer must give the same result, distinct from
        // a host that did not answer at all.
        for (TcpProbe probe : {TCP_OPEN, TCP_REFUSED, TCP_NO_ANSWER}) {
            ScopedMachineRegistry machine;
            ASSERT_TRUE(machine.Active());
            spooler.ports = {{c.port.strName, c.port.strMonitor, c.port.dwType}};
            ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, c.key, c.value, L"10.0.0.5"));
            // Protocol 0 marks monitors without these values; they are then left out of the
            // registry altogether.
            if (c.protocol) {
                ASSERT_TRUE(regtools::SetNumber(HKEY_LOCAL_MACHINE, c.key.c_str(), L"Protocol", c.protocol));
                ASSERT_TRUE(regtools::SetNumber(HKEY_LOCAL_MACHINE, c.key.c_str(), L"PortNumber", c.number));
            }
            sockets.hosts["10.0.0.5"] = 0x0500000A;
            // All three echoes are answered, so the outcome rests on the print port alone.
            sockets.readiness = {1, 1, 1};
            sockets.waits.clear();
            sockets.probed.clear();
            sockets.tcp.clear();
            sockets.tcp[{0x0500000A, c.printPort}] = probe;
            CPrinterSystem system;
            EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"IP_10.0.0.5", NETKIND_MONITORED, OS_WINXP),
                      probe == TCP_OPEN ? NETCHECK_REACHABLE : NETCHECK_PRINT_PORT_CLOSED)
                << c.name << " " << probe;
            // Compares the whole list: exactly one probe, to the expected port, whatever it
            // returned.
            EXPECT_EQ(sockets.probed, (std::vector<std::pair<uint32_t, uint16_t>>{{0x0500000A, c.printPort}})) << c.name;
            EXPECT_LE(sockets.probeTimeouts.back(), 5000u);
        }
    }
    // A host that does not answer the echo is not asked for its port.
    ScopedMachineRegistry machine;
    spooler.ports = {{L"IP_10.0.0.5", L"TCPMON.DLL", 1}};
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, kMonitors + L"Standard TCP/IP Port\\Ports\\IP_10.0.0.5", L"IPAddress",
                             L"10.0.0.5"));
    // The host still resolves from the loop above, but no echo is answered, so the check must stop
    // before the print port.
    sockets.readiness = {0, 0, 0};
    sockets.waits.clear();
    sockets.probed.clear();
    CPrinterSystem system;
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"IP_10.0.0.5", NETKIND_MONITORED, OS_WINXP),
              NETCHECK_NOT_REACHABLE);
    EXPECT_TRUE(sockets.probed.empty());
}

TEST(DottedAddress, FourPartsOfAtMost255) {
    uint32_t a = 0;
    // The first part ends up in the lowest byte: 0x0A, 0x4D, 0x00, 0x0B are 10, 77, 0, 11.
    ASSERT_TRUE(ParseDottedAddress("10.77.0.11", a));
    EXPECT_EQ(a, 0x0B004D0Au);
    // Covers missing, empty and oversized parts, a trailing dot, letters, and a part of four
    // digits even though its value would be 4.
    for (const char* bad : {"", "10.77.0", "10.77.0.256", "10.77.0.11.", "a.b.c.d", "10..0.1", "printhost", "1.2.3.0004"})
        EXPECT_FALSE(ParseDottedAddress(bad, a)) << bad;
}

// The port has a network monitor but no stored address, so the port's own name is what gets
// resolved. The fake knows no such host, hence the result.
TEST_F(ShareFixture, UnreadableAddressPingsThePortName) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    spooler.ports = {{L"printhost", L"LPR Port", 0}};
    CPrinterSystem system;
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"printhost", NETKIND_MONITORED, OS_WINXP), NETCHECK_NOT_RESOLVED);
    EXPECT_EQ(sockets.resolved, std::vector<std::string>{"printhost"});
}

// The connection name would lead to a share search under a supported kind, but here neither a
// library, a socket nor the spooler may be touched.
TEST_F(ShareFixture, OtherNetworkKindsAreNotTested) {
    CPrinterSystem system;
    for (int kind : {0, 1, 4, -1})
        EXPECT_EQ(system.CheckNetworkPrinter(L"\\\\PC1\\LASER", L"Ne00:", kind, OS_WINXP), NETCHECK_NOT_REACHABLE);
    EXPECT_TRUE(modules.loads.empty());
    EXPECT_EQ(sockets.opened, 0);
    EXPECT_EQ(spooler.calls, 0);
}

// ---- Ping -------------------------------------------------------------------------------------

struct PingFixture : testing::Test {
    FakeSockets sockets;
    FakeClock clock;
    ScopedPlatform platform;
    void SetUp() override {
        sockets.clock = &clock;
        sockets.hosts["printer.test"] = 0x6401A8C0;
        platform.Use(&sockets).Use(&clock);
    }
};

// Copies the two bytes instead of casting the pointer, which keeps the read free of alignment
// rules. The value is in the machine's own byte order.
uint16_t Field(const std::vector<uint8_t>& packet, size_t offset) {
    uint16_t value;
    memcpy(&value, &packet[offset], 2);
    return value;
}

// One early answer does not help: the two later attempts time out, and the last one decides.
TEST_F(PingFixture, ThreeAttemptsOnlyTheFirstAnsweredGivesNoReply) {
    sockets.readiness = {1, 0, 0};
    EXPECT_EQ(Ping(3, "printer.test"), PING_NO_REPLY);
    ASSERT_EQ(sockets.sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t>& packet = sockets.sent[i];
        ASSERT_EQ(packet.size(), 45u);
        // ICMP type 8 is an echo request.
        EXPECT_EQ(packet[0], 8);
        // Summing a packet together with its own correct checksum field gives 0.
        EXPECT_EQ(InternetChecksum(packet.data(), packet.size()), 0) << "checksum of packet " << i;
        uint32_t tick;
        // The tick starts at the odd offset 9, so it is copied out rather than read in place.
        memcpy(&tick, &packet[9], 4);
        EXPECT_EQ(tick, sockets.sentAt[i]);
        EXPECT_EQ(sockets.sentTo[i], 0x6401A8C0u);
        // From the second packet on, both header fields must be one higher than before. The cast
        // lets 65535 be followed by 0.
        if (i) {
            EXPECT_EQ(Field(packet, 4), static_cast<uint16_t>(Field(sockets.sent[i - 1], 4) + 1));
            EXPECT_EQ(Field(packet, 6), static_cast<uint16_t>(Field(sockets.sent[i - 1], 6) + 1));
        }
    }
    // There is one pause per attempt, the last one included.
    EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{1000, 1000, 1000}));
    EXPECT_EQ(sockets.waits, (std::vector<DWORD>{1000, 1000, 1000}));
    // Nothing is read after a wait that timed out, and a single socket serves all three attempts.
    EXPECT_EQ(sockets.receives, 1);
    EXPECT_EQ(sockets.closed, 1);
}

TEST_F(PingFixture, TheLastAttemptDecides) {
    struct Case {
        std::vector<int> readiness;
        int result;
        size_t sent;
    } cases[] = {
        {{1, 1, 1}, PING_REPLY, 3},
        {{0, 0, 1}, PING_REPLY, 3},
        {{0, 0, 0}, PING_NO_REPLY, 3},
        {{1, -1, 1}, PING_SOCKET_FAILURE, 2},  // a failed wait ends at once
    };
    // The fake's records are cleared per row so that the counts below belong to one call. Even the
    // row whose second wait fails, after two packets, must close its socket.
    for (const Case& c : cases) {
        sockets.readiness = c.readiness;
        sockets.sent.clear();
        sockets.waits.clear();
        sockets.closed = 0;
        EXPECT_EQ(Ping(3, "printer.test"), c.result);
        EXPECT_EQ(sockets.sent.size(), c.sent);
        EXPECT_EQ(sockets.closed, 1);
    }
}

// A host that is down: the own stack reports it unreachable, which makes the
// socket readable but is no reply. The wait goes on for the attempt's window.
TEST_F(PingFixture, AnIcmpErrorIsNoReply) {
    // The first wait finds the ICMP error and the second times out, so one attempt makes two waits
    // but one receive.
    sockets.readiness = {1, 0};
    sockets.icmpErrors = 1;
    EXPECT_EQ(Ping(1, "printer.test"), PING_NO_REPLY);
    EXPECT_EQ(sockets.receives, 1);
    EXPECT_EQ(sockets.waits.size(), 2u);
    // The reply after an error still counts.
    sockets.readiness = {1, 1};
    sockets.waits.clear();
    sockets.icmpErrors = 1;
    EXPECT_EQ(Ping(1, "printer.test"), PING_REPLY);
}

// Builds the reply from the request itself, so each rejected variant differs from the accepted one
// in a single respect.
TEST(EchoReply, OnlyTheReplyToOurRequest) {
    EchoPacket sent = BuildEchoPacket(7, 9, 1234);
    std::vector<uint8_t> reply(20, 0);
    // 0x45 is IP version 4 with a header of five 4-byte words, the 20 bytes placed before the ICMP
    // part.
    reply[0] = 0x45;
    reply.insert(reply.end(), sent.begin(), sent.end());
    // Turns the copied request, type 8, into an echo reply, type 0.
    reply[20] = 0;
    EXPECT_TRUE(IsEchoReplyTo(reply.data(), reply.size(), sent));
    EXPECT_TRUE(IsEchoReplyTo(reply.data() + 20, reply.size() - 20, sent));  // without the IP header
    // 27 bytes leave 7 after the IP header, one short of the 8-byte ICMP header.
    EXPECT_FALSE(IsEchoReplyTo(reply.data(), 27, sent));                     // cut short
    std::vector<uint8_t> other = reply;
    // Flipping one bit is sure to give a different sequence number.
    other[20 + kEchoSequenceOffset] ^= 1;
    EXPECT_FALSE(IsEchoReplyTo(other.data(), other.size(), sent));
    other = reply;
    other[20] = 3;  // destination unreachable
    EXPECT_FALSE(IsEchoReplyTo(other.data(), other.size(), sent));
    other = reply;
    // A length of 1 means 4 bytes, less than the 20 an IP header needs.
    other[0] = 0x41;  // a header length below the minimum
    EXPECT_FALSE(IsEchoReplyTo(other.data(), other.size(), sent));
}

TEST_F(PingFixture, SocketAndNameFailures) {
    sockets.socketWorks = false;
    EXPECT_EQ(Ping(3, "printer.test"), PING_SOCKET_FAILURE);
    // The socket is opened before the name is looked up, so its failure leaves the host unasked.
    EXPECT_TRUE(sockets.resolved.empty());

    sockets.socketWorks = true;
    EXPECT_EQ(Ping(3, "no-such-host.invalid"), PING_HOST_NOT_RESOLVED);
    EXPECT_TRUE(sockets.sent.empty());
    // The count covers both calls so far: the first had no socket to close, the second closes its
    // own although the name failed.
    EXPECT_EQ(sockets.closed, 1);

    sockets.closeWorks = false;
    sockets.readiness = {1, 1, 1};
    // All three echoes were answered, yet a failing close replaces the good result.
    EXPECT_EQ(Ping(3, "printer.test"), PING_SOCKET_FAILURE);
}

}  // namespace
