/*
 * Finds and deletes the INF files of a printer driver, each together with its precompiled PNF.
 * DeleteInfFiles lists a folder, or the system's default INF folders when none is given, and
 * passes over the INFs of Windows' own printer support. A file goes when its name contains the
 * match text, or when it is an OEM file and InfHasHardwareId finds the ID among its models. Names
 * and IDs are compared in upper case.
 */
#include "InfUtil.h"

#include <windows.h>
#include <setupapi.h>

#include <vector>

#include "base/Scoped.h"

namespace {

struct InfFileTraits {
    using Type = HINF;
    // SetupOpenInfFileW reports failure with INVALID_HANDLE_VALUE and not with null, so this is
    // the value that counts as empty.
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type inf) { SetupCloseInfFile(inf); }
};
using CScopedInf = base::CScoped<InfFileTraits>;

// INFs of Windows' own printer support stay whatever a catalog says.
const wchar_t* const kKeptInfs[] = {L"NTPRINT", L"MSPRINT", L"QDUSB2"};

std::wstring Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

bool DeleteNormalFile(const std::wstring& path) {
    // DeleteFileW refuses a read-only file, so the attributes are reset first. If that fails, the
    // deletion still decides the result.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != FALSE;
}

// The INF and then its PNF; false only when the INF stays.
bool DeleteInfAndPnf(const std::wstring& upperPath) {
    bool deleted = DeleteNormalFile(upperPath);
    std::wstring pnf = upperPath;
    // Expects an upper-case path, because the search is case-sensitive. The last ".INF" is
    // replaced, so a folder with such a name earlier in the path stays as it is.
    size_t dot = pnf.rfind(L".INF");
    if (dot != std::wstring::npos) {
        pnf.replace(dot, 4, L".PNF");
        DeleteNormalFile(pnf);
    }
    return deleted;
}

}  // namespace

// Returns 0 when the list cannot be read, a path cannot be found or an INF that should go stays; 1
// also when nothing matched. The folder must end in a backslash, and the match name must not be
// empty, since empty text is found in every name.
int CInfUtil::DeleteInfFiles(const std::wstring& matchName, const std::wstring& hardwareId,
                             const std::wstring& folder) {
    const wchar_t* directory = folder.empty() ? nullptr : folder.c_str();
    DWORD needed = 0;
    if (!SetupGetInfFileListW(directory, INF_STYLE_WIN4, nullptr, 0, &needed) || needed == 0) return 0;
    // The extra zero guarantees that the walk below meets an empty string and ends.
    std::vector<wchar_t> names(needed + 1, L'\0');
    if (!SetupGetInfFileListW(directory, INF_STYLE_WIN4, names.data(), needed, &needed)) return 0;

    const bool allMode = matchName.compare(0, 3, L"ALL") == 0;
    const std::wstring match = Upper(matchName);
    int result = 1;
    for (const wchar_t* name = names.data(); *name; name += wcslen(name) + 1) {
        std::wstring path;
        if (directory) {
            path = folder + name;
        } else {
            path = GetInfFullPath(name);
            if (path.empty()) {
                result = 0;
                continue;
            }
        }
        path = Upper(path);
        bool kept = false;
        for (const wchar_t* k : kKeptInfs) kept = kept || Contains(path, k);
        if (kept) continue;
        // The match name and "OEM" are looked for in the file name: a folder
        // whose path happens to contain them must not make every INF match.
        const std::wstring fileName = Upper(name);
        // With the match "ABC", ABC1.INF goes without being opened, OEM5.INF is opened and goes
        // only if it lists the hardware ID, and USB.INF stays.
        if (!allMode && Contains(fileName, match)) {
            if (!DeleteInfAndPnf(path)) result = 0;
        } else if (allMode || Contains(fileName, L"OEM")) {
            if (InfHasHardwareId(path, hardwareId) && !DeleteInfAndPnf(path)) result = 0;
        }
    }
    return result;
}

bool CInfUtil::InfHasHardwareId(const std::wstring& infPath, const std::wstring& text) {
    // An empty text would be found in every model.
    if (text.empty()) return false;
    CScopedInf inf(SetupOpenInfFileW(infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr));
    if (!inf) return false;
    bool found = false;
    INFCONTEXT line;
    wchar_t models[260] = {};
    // Field 1 of the first Manufacturer line names the models section. In a model line, field 1 is
    // the install section and field 2 the hardware ID.
    if (SetupFindFirstLineW(inf.Get(), L"Manufacturer", nullptr, &line) &&
        SetupGetStringFieldW(&line, 1, models, 260, nullptr) && models[0]) {
        // The count is -1 when the section does not exist, and the loop then does not run.
        LONG count = SetupGetLineCountW(inf.Get(), models);
        const std::wstring wanted = Upper(text);
        for (LONG i = 0; i < count && !found; ++i) {
            wchar_t id[260] = {};
            if (!SetupGetLineByIndexW(inf.Get(), models, static_cast<DWORD>(i), &line)) continue;
            if (!SetupGetStringFieldW(&line, 2, id, 260, nullptr)) continue;
            found = Contains(Upper(id), wanted);
        }
    }
    return found;
}

// The first call asks for the size, the second fills the buffer. Index 0 is the first file found;
// an empty result makes DeleteInfFiles skip the name and return 0.
std::wstring CInfUtil::GetInfFullPath(const std::wstring& infName) {
    DWORD needed = 0;
    if (!SetupGetInfInformationW(infName.c_str(), INFINFO_DEFAULT_SEARCH, nullptr, 0, &needed) || needed == 0)
        return L"";
    std::vector<BYTE> buffer(needed, 0);
    auto* info = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    if (!SetupGetInfInformationW(infName.c_str(), INFINFO_DEFAULT_SEARCH, info, needed, &needed)) return L"";
    wchar_t path[260] = {};
    if (!SetupQueryInfFileInformationW(info, 0, path, 260, nullptr)) return L"";
    return path;
}
