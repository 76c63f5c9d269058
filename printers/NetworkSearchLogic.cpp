/*
 * Picks the hosts a sweep asks and decides which answering printer is the one looked for.
 * Addresses come in and go out in network order; SweepHosts turns them into host order, where
 * counting up by one gives the next address, and back. MatchAnswers looks for a recorded identity
 * first and falls back to ModelMatchesDriver only when nothing was recorded. No state is kept
 * between calls.
 */
#include "NetworkSearchLogic.h"

#include <cctype>
#include <cstdio>

namespace {

uint32_t HostOrder(uint32_t network) {
    const auto* b = reinterpret_cast<const uint8_t*>(&network);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

uint32_t NetworkOrder(uint32_t host) {
    uint32_t network = 0;
    auto* b = reinterpret_cast<uint8_t*>(&network);
    b[0] = static_cast<uint8_t>(host >> 24);
    b[1] = static_cast<uint8_t>(host >> 16);
    b[2] = static_cast<uint8_t>(host >> 8);
    b[3] = static_cast<uint8_t>(host);
    return network;
}

std::string Upper(const std::string& text) {
    std::string out = text;
    // toupper is undefined for negative values, so a char above 127 passes through unsigned char
    // first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

}  // namespace

std::vector<uint32_t> SweepHosts(uint32_t localAddress, uint32_t mask) {
    std::vector<uint32_t> hosts;
    const uint32_t m = HostOrder(mask), local = HostOrder(localAddress);
    // For a /24, ~m is 255 and size 256. A zero mask would wrap size to 0, so m is tested before
    // size is used.
    const uint32_t size = ~m + 1;  // addresses in the subnet
    // A size below 4 (/31, /32) leaves no other host. A /24 gives 256 - 2 = 254 and passes; a /23
    // gives 510 and is refused.
    if (m == 0 || size < 4 || size - 2 > kMaxSweepHosts) return hosts;
    const uint32_t network = local & m;
    for (uint32_t a = network + 1; a < network + size - 1; ++a)
        if (a != local) hosts.push_back(NetworkOrder(a));
    return hosts;
}

// Bitwise operations work on each byte alone, so no change of byte order is needed.
uint32_t SubnetBroadcast(uint32_t localAddress, uint32_t mask) { return localAddress | ~mask; }

bool ModelMatchesDriver(const std::string& model, const std::string& driverName) {
    if (model.empty()) return false;
    const std::string m = Upper(model), d = Upper(driverName);
    // The search goes on after a hit inside a longer word: in "LP-2400N/LP-2400" the first hit
    // fails at the N, the second succeeds.
    for (size_t at = d.find(m); at != std::string::npos; at = d.find(m, at + 1)) {
        bool startsWord = at == 0 || !IsWordChar(d[at - 1]);
        bool endsWord = at + m.size() == d.size() || !IsWordChar(d[at + m.size()]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

MatchResult MatchAnswers(const std::vector<AnsweringPrinter>& answers, const std::string& recordedSerial,
                         const std::string& recordedMac, const std::string& driverName) {
    MatchResult result;
    if (!recordedSerial.empty() || !recordedMac.empty()) {
        // The serial number first: it stays with the printer when its
        // network card is replaced. The MAC address decides where no serial
        // was recorded or the printer tells none; a printer that tells
        // another serial number is another printer, whatever its MAC.
        for (size_t i = 0; i < answers.size(); ++i) {
            if (!recordedSerial.empty() && Upper(answers[i].serial) == Upper(recordedSerial)) {
                result.kind = MatchKind::Identity;
                result.indexes = {i};
                return result;
            }
        }
        // Reached only when no answer has the recorded serial.
        for (size_t i = 0; i < answers.size(); ++i) {
            const AnsweringPrinter& a = answers[i];
            bool serialSilent = recordedSerial.empty() || a.serial.empty();
            if (serialSilent && !recordedMac.empty() && Upper(a.mac) == Upper(recordedMac)) {
                result.kind = MatchKind::Identity;
                result.indexes = {i};
                return result;
            }
        }
        // A recorded identity that nobody matches ends as None; printers of the same model are not
        // offered instead.
        return result;
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        if (ModelMatchesDriver(answers[i].model, driverName)) {
            result.kind = MatchKind::Candidates;
            result.indexes.push_back(i);
        }
    }
    return result;
}

std::string DottedAddress(uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
