// The local network asked for printers: one SNMP broadcast GET per local
// IPv4 subnet (from the adapter's own address), and where no printer
// answers it, a unicast sweep of the subnet's hosts, a few requests in
// flight at a time. Both are bounded in probes and in time.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "NetworkSearchLogic.h"

struct NetworkSearchBounds {
    DWORD broadcastWaitMs = 1500;  // answers to the broadcast
    DWORD hostWaitMs = 400;        // one host's answer in the sweep
    size_t inFlight = 16;          // sweep requests awaiting an answer at once
    DWORD totalMs = 20000;         // the whole search, every subnet
};

struct NetworkSearchFigures {
    size_t broadcasts = 0;    // broadcast requests sent
    size_t sweepProbes = 0;   // unicast requests sent
    DWORD elapsedMs = 0;
};

// The printers that answered, each once, in the order of their addresses. `progress` is told a percentage
// now and then (0 to 100) and may stop the search by returning false.
std::vector<AnsweringPrinter> SearchLocalNetwork(const NetworkSearchBounds& bounds,
                                                 const std::function<bool(int)>& progress,
                                                 NetworkSearchFigures* figures = nullptr);
