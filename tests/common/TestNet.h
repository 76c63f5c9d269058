// The test network of this run (tools/testnet), reached from a test under
// Wine: the run starts the tests inside its client namespace and names the
// network in KT204_TESTNET and its tool in KT204_TESTNET_TOOL.
#pragma once
#include <string>

// True when the run has a test network.
bool TestNetAvailable();

// Runs "testnet.sh COMMAND STATE ARGS" on the Unix side and waits (at most
// two minutes) until it has ended; its exit code, or -1 when it could not be
// started or did not end. What it printed goes to `output` when given.
int TestNet(const std::string& command, const std::string& args = std::string(), std::string* output = nullptr);
