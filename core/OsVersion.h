// The one reading of the running Windows version, for both programs' tables
// (OsKind.h).
#pragma once
#include <string>

struct OsVersion {
    unsigned platformId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::wstring servicePack;  // the service-pack text as the system gives it
};

// Asks with the extended version structure, falling back to the basic one;
// false when neither answers.
bool ReadOsVersion(OsVersion& version);
