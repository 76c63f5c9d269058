// INF files of printer drivers: which of them a driver brought, and their
// deletion together with the precompiled copies (".PNF") Windows keeps.
#pragma once
#include <string>

class CInfUtil {
public:
    virtual ~CInfUtil() = default;

    // Deletes the INFs of the folder (the system's INF folder when empty)
    // that belong to a driver: those whose name contains the match name, and
    // (in "ALL" mode, or for an "OEM" INF) those whose models name the
    // hardware-ID text. INFs of Windows' own printer support are never
    // touched. 1, or 0 when the listing or an INF deletion failed.
    int DeleteInfFiles(const std::wstring& matchName, const std::wstring& hardwareId, const std::wstring& folder);
    // True when the first hardware ID of one of the INF's models contains the
    // text (case ignored).
    bool InfHasHardwareId(const std::wstring& infPath, const std::wstring& text);
    // The full path of an INF found by the device installer; empty when not found.
    std::wstring GetInfFullPath(const std::wstring& infName);
};
