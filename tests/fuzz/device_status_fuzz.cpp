// The device condition decoding on arbitrary status bytes, and the choice of
// the diagnosed USB printer among models cut from arbitrary text. Every
// decoded condition has a rule, and the choice stays inside the list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "printers/DeviceStatusLogic.h"

namespace {
void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void CheckCondition(DeviceCondition condition) {
    Check(condition > DEVCOND_UNKNOWN && condition < DEVCOND_COUNT, "a known condition");
    const ConditionRule& rule = RuleOf(condition);
    Check(rule.eCondition == condition, "the rule of the condition");
    Check(rule.eAction == CONDACTION_NONE || (rule.nNameText && rule.nGuideText && rule.nDetailClass),
          "a reported condition has texts and a class");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    CheckCondition(DecodeUsbPortStatus(data[0]));
    CheckCondition(DecodeParallelFlags(data[1]));
    CheckCondition(DecodeParallelRegister(data[2]));
    // The rest: models separated by ';', the last piece is the driver name.
    std::vector<std::string> pieces(1);
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == ';')
            pieces.emplace_back();
        else
            pieces.back().push_back(static_cast<char>(data[i]));
    }
    std::string driver = pieces.back();
    pieces.pop_back();
    int picked = PickStatusDevice(pieces, driver);
    Check(picked >= -1 && picked < static_cast<int>(pieces.size()), "the choice inside the list");
    if (picked >= 0 && pieces.size() > 1)
        Check(!pieces[static_cast<size_t>(picked)].empty(), "an empty model never fits");
    return 0;
}
