// The network code against real hosts: printer hosts of the run's test
// network (tools/testnet) with snmpd, a broadcast relay and print ports, and
// the Win32 sockets of the product (this program runs in the network's
// client namespace, 10.77.0.1/24).
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "core/RegistryStore.h"
#include "printers/NetworkIdentity.h"
#include "printers/NetworkPing.h"
#include "printers/NetworkSearch.h"
#include "printers/PortIdentLogic.h"
#include "printers/PrinterPlatform.h"
#include "printers/PrinterSystem.h"
#include "printers/SnmpClient.h"
#include "core/OsKind.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestNet.h"

namespace {

uint32_t Address(const char* dotted) { return inet_addr(dotted); }

// Uses EXPECT because the fatal ASSERT macros need a function returning void. A malformed OID is
// therefore recorded as a failure with its text, and the test still carries on with whatever the
// parser left in the result.
snmp::Oid O(const char* text) {
    snmp::Oid oid;
    EXPECT_TRUE(snmp::ParseOid(text, oid)) << text;
    return oid;
}

const char kSerial[] = "1.3.6.1.2.1.43.5.1.1.17.1";
const char kMac[] = "1.3.6.1.2.1.2.2.1.6.1";
const char kDeviceId[] = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";
const char kPrinterStatus[] = "1.3.6.1.2.1.25.3.5.1.1.1";

// Three printer hosts for the whole suite; each test puts back what it changes.
class TestNetwork : public testing::Test {
protected:
    // Runs once before the first test of the suite. Without the network it returns quietly and
    // leaves the failure to SetUp, which reports it for each test.
    static void SetUpTestSuite() {
        if (!TestNetAvailable()) return;
        ASSERT_EQ(TestNet("host-add", "np1 10.77.0.11 serial=VN1001 mac=02:77:00:00:00:11 model=LP-2400N"), 0);
        ASSERT_EQ(TestNet("host-add", "np2 10.77.0.12 serial=VN1002 mac=02:77:00:00:00:12 model=LP-2400N"), 0);
        // The quotes hold the device ID, with its semicolons, together as one argument. They are
        // not part of the value: the GET test expects the string back without them.
        ASSERT_EQ(TestNet("host-add", "np3 10.77.0.13 serial=VN1003 mac=02:77:00:00:00:13 model=LC-500N "
                                      "'deviceid=MFG:Varnelo;CMD:PCL;MDL:LC-500N;CLS:PRINTER;'"),
                  0);
    }
    // Results are ignored on purpose of cleanup: a host that cannot be removed does not keep the
    // loop from trying the others.
    static void TearDownTestSuite() {
        if (!TestNetAvailable()) return;
        for (const char* host : {"np1", "np2", "np3"}) TestNet("host-del", host);
    }
    void SetUp() override {
        // The run starts every test program in the network's client
        // namespace (scripts/test.sh); without it these tests cannot run.
        ASSERT_TRUE(TestNetAvailable()) << "no test network: run the tests through scripts/test.sh";
    }

    // Keeps the OIDs in the order given. The tests read the answer by position, so bindings[0]
    // belongs to the first OID passed; reordering a call's list means changing its indexes too.
    snmp::Request Get(std::initializer_list<const char*> oids, int version = snmp::kVersion2c) {
        snmp::Request r;
        r.version = version;
        r.pdu = snmp::PDU_GET;
        for (const char* oid : oids) r.oids.push_back(O(oid));
        return r;
    }
};

TEST_F(TestNetwork, GetReadsWhatIdentifiesAPrinterInBothVersions) {
    for (int version : {snmp::kVersion1, snmp::kVersion2c}) {
        snmp::Request r = Get({kSerial, kMac, kDeviceId, kPrinterStatus}, version);
        // Declared inside the loop, so the version 2c round starts from an empty response and
        // cannot pass on values left by version 1.
        snmp::Response response;
        ASSERT_EQ(SnmpAsk(Address("10.77.0.13"), r, 2000, response), SnmpOutcome::Answered) << version;
        // Fatal, because the lines below index up to bindings[3] and would read past the end of a
        // shorter answer.
        ASSERT_EQ(response.bindings.size(), 4u);
        EXPECT_EQ(snmp::ValueText(response.bindings[0].value), "VN1003");
        EXPECT_EQ(snmp::MacText(response.bindings[1].value), "02:77:00:00:00:13");
        EXPECT_EQ(snmp::ValueText(response.bindings[2].value), "MFG:Varnelo;CMD:PCL;MDL:LC-500N;CLS:PRINTER;");
        EXPECT_EQ(response.bindings[3].value.type, snmp::VALUE_INTEGER);
        EXPECT_EQ(response.bindings[3].value.integer, 3);  // idle
    }
}

TEST_F(TestNetwork, GetNextWalksTheSupplies) {
    snmp::Request r;
    r.version = snmp::kVersion1;
    r.pdu = snmp::PDU_GETNEXT;
    // This OID names a table column, not a value. GETNEXT answers with the first object after it,
    // so the reply carries the longer OID ending in .1.1, the column's first row.
    r.oids = {O("1.3.6.1.2.1.43.11.1.1.9")};  // prtMarkerSuppliesLevel
    snmp::Response response;
    ASSERT_EQ(SnmpAsk(Address("10.77.0.11"), r, 2000, response), SnmpOutcome::Answered);
    EXPECT_EQ(snmp::OidText(response.bindings[0].oid), "1.3.6.1.2.1.43.11.1.1.9.1.1");
    EXPECT_EQ(response.bindings[0].value.integer, 80);
}

TEST_F(TestNetwork, AnObjectThePrinterLacksIsAnAgentErrorInVersion1) {
    // Version 1 must be passed explicitly, since Get defaults to 2c. In version 1 a missing object
    // fails the whole request through the error status; 2c would instead mark just that binding
    // and leave the status at zero.
    snmp::Request r = Get({"1.3.6.1.2.1.1.3.0"}, snmp::kVersion1);  // sysUpTime: outside a printer's view
    snmp::Response response;
    EXPECT_EQ(SnmpAsk(Address("10.77.0.11"), r, 2000, response), SnmpOutcome::AgentError);
    EXPECT_NE(response.errorStatus, 0);
}

TEST_F(TestNetwork, AnAbsentHostGivesNoAnswerWithinTheTime) {
    snmp::Request r = Get({kSerial});
    snmp::Response response;
    DWORD start = GetTickCount();
    EXPECT_EQ(SnmpAsk(Address("10.77.0.99"), r, 300, response), SnmpOutcome::NoAnswer);
    // Bounded: it does not wait far beyond its time.
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST_F(TestNetwork, ABroadcastFromTheInterfacesAddressReachesEveryHost) {
    snmp::Request r = Get({kSerial, kDeviceId}, snmp::kVersion1);
    std::vector<SnmpReply> replies;
    ASSERT_EQ(SnmpBroadcast(Address("10.77.0.1"), Address("10.77.0.255"), r, 1500, 16, replies),
              SnmpOutcome::Answered);
    // Replies arrive in no fixed order, so they are compared as a set. The serial is in
    // bindings[0] because kSerial comes first in the request.
    std::set<std::string> serials;
    for (const SnmpReply& reply : replies) serials.insert(snmp::ValueText(reply.response.bindings[0].value));
    EXPECT_EQ(serials, (std::set<std::string>{"VN1001", "VN1002", "VN1003"}));
    // The most answers it takes is its bound.
    ASSERT_EQ(SnmpBroadcast(Address("10.77.0.1"), Address("10.77.0.255"), r, 1500, 2, replies),
              SnmpOutcome::Answered);
    // Three hosts can answer but two are taken. The vector still held the first call's replies, so
    // this size also requires the call to replace old content rather than append to it.
    EXPECT_EQ(replies.size(), 2u);
}

TEST_F(TestNetwork, PingAnswersWhileTheHostIsUpAndNotWhenItIsDown) {
    EXPECT_EQ(Ping(1, "10.77.0.12"), PING_REPLY);
    ASSERT_EQ(TestNet("host-down", "np2"), 0);
    // Non-fatal, so that np2 is brought up again below even if this check fails; later tests use
    // the same host.
    EXPECT_EQ(Ping(1, "10.77.0.12"), PING_NO_REPLY);
    ASSERT_EQ(TestNet("host-up", "np2"), 0);
    EXPECT_EQ(Ping(1, "10.77.0.12"), PING_REPLY);
}

TEST_F(TestNetwork, TheTcpCheckTellsOpenRefusedAndAbsent) {
    ISocketApi& net = *Platform().pSockets;
    EXPECT_EQ(net.ProbeTcp(Address("10.77.0.12"), 9100, 2000), TCP_OPEN);
    EXPECT_EQ(net.ProbeTcp(Address("10.77.0.12"), 515, 2000), TCP_OPEN);
    ASSERT_EQ(TestNet("host-noprint", "np2"), 0);
    // Refused differs from no answer: the host is up and rejects the connection because nothing
    // listens on the port. An absent host, as at the end of this test, stays silent until the time
    // runs out.
    EXPECT_EQ(net.ProbeTcp(Address("10.77.0.12"), 9100, 2000), TCP_REFUSED);
    EXPECT_EQ(Ping(1, "10.77.0.12"), PING_REPLY);  // the host itself still answers
    ASSERT_EQ(TestNet("host-print", "np2"), 0);
    EXPECT_EQ(net.ProbeTcp(Address("10.77.0.12"), 9100, 2000), TCP_OPEN);
    // A host that is not there: no answer, within the bound given.
    DWORD start = GetTickCount();
    EXPECT_EQ(net.ProbeTcp(Address("10.77.0.98"), 9100, 500), TCP_NO_ANSWER);
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST_F(TestNetwork, AMovedHostAnswersAtItsNewAddress) {
    ASSERT_EQ(TestNet("host-move", "np1 10.77.0.51"), 0);
    snmp::Request r = Get({kSerial});
    snmp::Response response;
    // The old address is expected to stay silent, so a short wait is enough. The serial read at
    // the new address then shows that it is the same printer and not another host.
    EXPECT_EQ(SnmpAsk(Address("10.77.0.11"), r, 300, response), SnmpOutcome::NoAnswer);
    ASSERT_EQ(SnmpAsk(Address("10.77.0.51"), r, 2000, response), SnmpOutcome::Answered);
    EXPECT_EQ(snmp::ValueText(response.bindings[0].value), "VN1001");
    ASSERT_EQ(TestNet("host-move", "np1 10.77.0.11"), 0);
}

TEST_F(TestNetwork, TheIdentityOfAPrinterIsReadAndKeptPerPort) {
    NetworkIdentity identity;
    ASSERT_TRUE(ReadNetworkIdentity(Address("10.77.0.13"), identity));
    EXPECT_EQ(identity.strSerial, L"VN1003");
    EXPECT_EQ(identity.strMac, L"02:77:00:00:00:13");
    EXPECT_EQ(identity.strModel, L"LC-500N");
    const std::wstring key = std::wstring(KT204_PRODUCT_KEY) + L"\\" + kNetworkPrintersKey;
    // Clears entries from an earlier run, so that the values read below can only come from the
    // save that follows.
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, key.c_str());
    ASSERT_TRUE(SaveNetworkIdentity(L"IP_10.77.0.13", L"10.77.0.13", identity));
    // Reads the registry directly rather than through LoadNetworkIdentity. This pins the key
    // layout and value names, which a matching mistake in saving and loading would otherwise hide.
    EXPECT_EQ(regtools::GetString(HKEY_LOCAL_MACHINE, (key + L"\\IP_10.77.0.13").c_str(), L"Serial"), L"VN1003");
    EXPECT_EQ(regtools::GetString(HKEY_LOCAL_MACHINE, (key + L"\\IP_10.77.0.13").c_str(), L"Address"), L"10.77.0.13");
    NetworkIdentity loaded;
    ASSERT_TRUE(LoadNetworkIdentity(L"IP_10.77.0.13", loaded));
    EXPECT_EQ(loaded.strMac, identity.strMac);
    EXPECT_EQ(loaded.strModel, identity.strModel);
    // No identity was saved for this port, so loading must fail. The return value is what counts
    // here, as the variable was already filled by the load above.
    EXPECT_FALSE(LoadNetworkIdentity(L"IP_10.77.0.14", loaded));
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, key.c_str());
    // A host that is not there gives nothing.
    EXPECT_FALSE(ReadNetworkIdentity(Address("10.77.0.97"), identity));
}

TEST_F(TestNetwork, TheSearchFindsEveryPrinterByOneBroadcast) {
    std::vector<std::pair<uint32_t, uint32_t>> subnets;
    ASSERT_TRUE(Platform().pSockets->LocalSubnets(subnets));
    ASSERT_EQ(subnets.size(), 1u);
    EXPECT_EQ(subnets[0].first, Address("10.77.0.1"));
    EXPECT_EQ(subnets[0].second, Address("255.255.255.0"));
    NetworkSearchFigures figures;
    std::vector<int> progress;
    // The callback gets the percentage done and returns true to let the search go on; returning
    // false stops it.
    std::vector<AnsweringPrinter> found = SearchLocalNetwork(
        NetworkSearchBounds(),
        [&](int percent) {
            progress.push_back(percent);
            return true;
        },
        &figures);
    std::set<std::string> serials;
    for (const AnsweringPrinter& p : found) serials.insert(p.serial);
    EXPECT_EQ(serials, (std::set<std::string>{"VN1001", "VN1002", "VN1003"}));
    EXPECT_EQ(figures.broadcasts, 1u);
    EXPECT_EQ(figures.sweepProbes, 0u);  // the broadcast was answered
    // Must hold before back() is called, which is undefined on an empty vector. The order check
    // below allows the same percentage to be reported twice, but never a step back.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// A Standard TCP/IP port as the port monitor keeps it; Wine's spooler knows
// no such monitor, so the port's kind comes from this data.
TEST_F(TestNetwork, TheNetworkCheckOfAStandardTcpIpPortAgainstRealHosts) {
    // The last part of the key is the port name, and it has to match the name passed to the calls
    // below.
    const wchar_t kPortData[] =
        L"System\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.77.0.12";
    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, kPortData, L"IPAddress", L"10.77.0.12"));
    // One object serves all the checks while the host changes state, so each call has to look at
    // the network and the registry afresh; a remembered first result would fail the later
    // expectations.
    CPrinterSystem system;
    EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.77.0.12"), NETPORT_TCPMON);
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"IP_10.77.0.12", NETKIND_MONITORED, OS_WINXP),
              NETCHECK_REACHABLE);
    ASSERT_EQ(TestNet("host-noprint", "np2"), 0);
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"IP_10.77.0.12", NETKIND_MONITORED, OS_WINXP),
              NETCHECK_PRINT_PORT_CLOSED);
    ASSERT_EQ(TestNet("host-print", "np2"), 0);
    ASSERT_EQ(TestNet("host-down", "np2"), 0);
    EXPECT_EQ(system.CheckNetworkPrinter(L"Office", L"IP_10.77.0.12", NETKIND_MONITORED, OS_WINXP),
              NETCHECK_NOT_REACHABLE);
    ASSERT_EQ(TestNet("host-up", "np2"), 0);
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, kPortData);
    EXPECT_EQ(system.GetNetworkPortKind(L"IP_10.77.0.12"), NETPORT_NONE);
}

// Printers whose agents leave broadcasts unanswered: the subnet is swept,
// each host once, within the bounds (read back from the hosts' own logs).
class TestNetworkSweep : public testing::Test {
protected:
    static constexpr int kHosts = 20;
    // These hosts have a suite of their own because the search sweeps only when its broadcast goes
    // unanswered. The other suite's printers answer broadcasts, and they are removed before this
    // one starts.
    static void SetUpTestSuite() {
        if (!TestNetAvailable()) return;
        for (int i = 0; i < kHosts; ++i) {
            char args[160];
            std::snprintf(args, sizeof(args), "sw%d 10.77.0.%d serial=VS%03d mac=02:77:00:00:01:%02X model=LP-2400N broadcast=no",
                          i, 100 + i * 7, i, i);
            ASSERT_EQ(TestNet("host-add", args), 0);
        }
    }
    static void TearDownTestSuite() {
        if (!TestNetAvailable()) return;
        for (int i = 0; i < kHosts; ++i) TestNet("host-del", "sw" + std::to_string(i));
    }
    void SetUp() override { ASSERT_TRUE(TestNetAvailable()) << "no test network: run the tests through scripts/test.sh"; }
};

TEST_F(TestNetworkSweep, ASweepOfTheSubnetFindsEveryPrinterWithinItsBounds) {
    NetworkSearchBounds bounds;
    NetworkSearchFigures figures;
    int calls = 0;
    std::vector<AnsweringPrinter> found = SearchLocalNetwork(
        bounds,
        [&](int) {
            ++calls;
            return true;
        },
        &figures);
    std::printf("[ sweep of 10.77.0.0/24 with %d printers: %zu found, %zu broadcast, %zu unicast probes, %lu ms ]\n",
                kHosts, found.size(), figures.broadcasts, figures.sweepProbes,
                static_cast<unsigned long>(figures.elapsedMs));
    EXPECT_EQ(found.size(), static_cast<size_t>(kHosts));
    EXPECT_EQ(figures.broadcasts, 1u);
    EXPECT_EQ(figures.sweepProbes, 253u);  // every host of the /24 but our own, once
    EXPECT_LE(figures.elapsedMs, bounds.totalMs);
    // The stopped search at the end of this test relies on this: it refuses on the third call, so
    // a full search has to make at least three.
    EXPECT_GT(calls, 2);
    // Each printer saw the broadcast and exactly one unicast request.
    for (int i = 0; i < kHosts; ++i) {
        std::string count;
        // Read before the second search, whose requests would raise the hosts' counts.
        ASSERT_EQ(TestNet("probes", "sw" + std::to_string(i), &count), 0);
        EXPECT_EQ(std::atoi(count.c_str()), 2) << "sw" << i;
    }
    // A search stopped by its caller ends at once.
    calls = 0;
    // Returns true on calls 1 and 2 and false on call 3. A count of exactly 3 shows that the
    // callback is not called again once it has refused.
    found = SearchLocalNetwork(bounds, [&](int) { return ++calls < 3; }, &figures);
    EXPECT_EQ(calls, 3);
}

}  // namespace
