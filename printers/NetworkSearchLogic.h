// Finding a network printer again after its address changed: which hosts of
// a subnet are swept, and which of the printers that answered is the one
// looked for. No Windows header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Hosts of a sweep, at most this many per subnet (a /24).
constexpr size_t kMaxSweepHosts = 254;

// The host addresses of the local address's subnet (addresses and mask in
// network order), in ascending order, without the network and broadcast
// addresses and the local address itself; empty for a subnet with more
// hosts than the bound (wider than a /24) or none.
std::vector<uint32_t> SweepHosts(uint32_t localAddress, uint32_t mask);
// The subnet's broadcast address.
uint32_t SubnetBroadcast(uint32_t localAddress, uint32_t mask);

// A printer that answered the search.
struct AnsweringPrinter {
    uint32_t address = 0;  // network order
    std::string serial;
    std::string mac;    // "02:77:00:00:00:11"
    std::string model;  // MDL (else MODEL) of its 1284 ID
};

enum class MatchKind {
    None,       // nothing matches
    Identity,   // the recorded serial or MAC: the printer itself
    Candidates  // no record: printers of the driver's model, the user picks
};

struct MatchResult {
    MatchKind kind = MatchKind::None;
    std::vector<size_t> indexes;  // into the answers: Identity has one
};

// With a recorded identity (serial or MAC not empty) only a printer with the
// same serial, else one with the same MAC that tells no other serial
// (ignoring case), is the one; without one, every printer whose model the
// driver's name names (ModelMatchesDriver) is a candidate.
MatchResult MatchAnswers(const std::vector<AnsweringPrinter>& answers, const std::string& recordedSerial,
                         const std::string& recordedMac, const std::string& driverName);

// True when the driver's name holds the model as a word of its own (ignoring
// case): "Varnelo LP-2400N Series" names "LP-2400N", not "LP-2400".
bool ModelMatchesDriver(const std::string& model, const std::string& driverName);

// "10.77.0.11" from an address in network order.
std::string DottedAddress(uint32_t address);
