// Finding a network printer again: the hosts of a sweep and the choice among
// the printers that answered (tables, no network).
#include <gtest/gtest.h>
#include <winsock.h>

#include <algorithm>

#include "printers/NetworkSearchLogic.h"

namespace {

// Checks, without any network traffic, which hosts a subnet sweep asks and which of the answering
// printers is taken for the recorded one. Addresses are written as dotted text and turned by
// inet_addr into network byte order, the form the functions take and return. The matching cases
// all run against one shared answer table, and their expected indexes are positions in that table.
uint32_t A(const char* dotted) { return inet_addr(dotted); }

TEST(SweepHosts, EveryHostOfASubnetUpToA24ButTheOwnAddress) {
    std::vector<uint32_t> hosts = SweepHosts(A("10.77.0.1"), A("255.255.255.0"));
    ASSERT_EQ(hosts.size(), 253u);
    EXPECT_EQ(hosts.front(), A("10.77.0.2"));
    EXPECT_EQ(hosts.back(), A("10.77.0.254"));
    hosts = SweepHosts(A("192.168.1.77"), A("255.255.255.0"));
    ASSERT_EQ(hosts.size(), 253u);
    EXPECT_EQ(hosts.front(), A("192.168.1.1"));
    // The own address lies inside the range here, so the ends of the list alone would not show
    // that it was left out.
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), A("192.168.1.77")), 0);
    EXPECT_EQ(SweepHosts(A("10.1.2.2"), A("255.255.255.252")), std::vector<uint32_t>{A("10.1.2.1")});  // a /30
    EXPECT_TRUE(SweepHosts(A("10.1.2.3"), A("255.255.254.0")).empty());     // wider than the bound
    EXPECT_TRUE(SweepHosts(A("10.1.2.3"), A("255.255.255.255")).empty());
    EXPECT_TRUE(SweepHosts(A("10.1.2.3"), 0).empty());
    EXPECT_EQ(SubnetBroadcast(A("10.77.0.1"), A("255.255.255.0")), A("10.77.0.255"));
    EXPECT_EQ(DottedAddress(A("10.77.0.61")), "10.77.0.61");
}

// Case is ignored, but the match must begin and end at a word boundary: LP-2400 fails because an N
// follows it, and LP-2400N fails inside XLP-2400N. An empty model matches nothing.
TEST(ModelMatchesDriver, TheModelAsAWordOfTheDriversName) {
    EXPECT_TRUE(ModelMatchesDriver("LP-2400N", "Varnelo LP-2400N Series"));
    EXPECT_TRUE(ModelMatchesDriver("lp-2400n", "VARNELO LP-2400N"));
    EXPECT_FALSE(ModelMatchesDriver("LP-2400", "Varnelo LP-2400N Series"));
    EXPECT_FALSE(ModelMatchesDriver("LP-2400N", "Varnelo XLP-2400N"));
    EXPECT_FALSE(ModelMatchesDriver("", "Varnelo LP-2400N"));
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct MatchCase {
    const char* name;
    std::string serial, mac;  // recorded
    const char* driver;
    MatchKind kind;
    std::vector<size_t> indexes;
};

class AnswerMatch : public testing::TestWithParam<MatchCase> {};

// The order is part of the data: inserting or moving a row changes the indexes the cases expect.
const std::vector<AnsweringPrinter> kAnswers = {
    {A("10.77.0.20"), "VN2000", "02:77:00:00:00:20", "LC-500N"},
    {A("10.77.0.21"), "VN2001", "02:77:00:00:00:21", "LP-2400N"},
    {A("10.77.0.22"), "VN2002", "02:77:00:00:00:22", "LP-2400N"},
    {A("10.77.0.23"), "", "02:77:00:00:00:2A", "LP-2400N"},  // tells no serial
};

// The indexes are compared as a list, so candidates must come in the order of the answers.
TEST_P(AnswerMatch, TheRecordedPrinterOrTheCandidatesOfTheModel) {
    const MatchCase& c = GetParam();
    MatchResult r = MatchAnswers(kAnswers, c.serial, c.mac, c.driver);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.indexes, c.indexes);
}

// VN9999 with a MAC address gives two outcomes: entry 3 tells no serial, so its MAC identifies it,
// while entry 0 tells VN2000 and is refused. Candidates by model come up when neither serial nor
// MAC is recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerMatch,
    testing::Values(MatchCase{"SerialMatch", "VN2002", "", "Varnelo LP-2400N", MatchKind::Identity, {2}},
                    MatchCase{"SerialMatchIgnoresCase", "vn2001", "", "Varnelo LP-2400N", MatchKind::Identity, {1}},
                    MatchCase{"MacMatchWithoutARecordedSerial", "", "02:77:00:00:00:20", "Varnelo LP-2400N",
                              MatchKind::Identity, {0}},
                    MatchCase{"MacMatchIgnoresCase", "VN9999", "02:77:00:00:00:2a", "Varnelo LP-2400N", MatchKind::Identity,
                              {3}},
                    // The serial decides before any MAC address.
                    MatchCase{"SerialBeforeAnotherHostsMac", "VN2002", "02:77:00:00:00:20", "Varnelo LP-2400N",
                              MatchKind::Identity, {2}},
                    // A printer that tells another serial is another printer, whatever its MAC.
                    MatchCase{"AnotherSerialOutweighsTheMac", "VN9999", "02:77:00:00:00:20", "Varnelo LP-2400N",
                              MatchKind::None, {}},
                    // A record that matches nobody: the model alone does not make it the printer.
                    MatchCase{"RecordMatchesNobody", "VN9999", "02:77:00:00:00:99", "Varnelo LP-2400N",
                              MatchKind::None, {}},
                    MatchCase{"OneModelCandidate", "", "", "Varnelo LC-500N Series", MatchKind::Candidates, {0}},
                    MatchCase{"SeveralModelCandidates", "", "", "Varnelo LP-2400N", MatchKind::Candidates, {1, 2, 3}},
                    MatchCase{"NoCandidate", "", "", "Varnelo SP-100", MatchKind::None, {}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// With no answers the result is None both with a recorded serial and with an empty record.
TEST(AnswerMatch, NoAnswerNoMatch) {
    EXPECT_EQ(MatchAnswers({}, "VN2000", "", "Varnelo LP-2400N").kind, MatchKind::None);
    EXPECT_EQ(MatchAnswers({}, "", "", "Varnelo LP-2400N").kind, MatchKind::None);
}

}  // namespace
