// A signature check that trusts every file but the names it is told to
// refuse, and remembers what it was asked about.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "updater/TrustCheck.h"

class CFakeTrust : public ITrustCheck {
public:
    TrustResult Check(const std::wstring& path, HANDLE file) override {
        std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
        checked.push_back(name);
        handlesGiven = handlesGiven && file != INVALID_HANDLE_VALUE && file != nullptr;
        TrustResult result;
        result.verdict = refuse.count(name) ? TrustVerdict::Unsigned : TrustVerdict::Trusted;
        return result;
    }
    std::set<std::wstring> refuse;
    std::vector<std::wstring> checked;
    bool handlesGiven = true;
};
