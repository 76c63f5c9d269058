/*
 * Turns the web service's raw answers and the kind of Windows into values the driver tasks can
 * use. An offer arrives as five "&"-joined texts; the two-list SplitList separates codes from
 * names, the one-list form cuts the other texts, and DriverEntries joins the lists again by index
 * into one row per version. File names pass through PlainFileName, which LinkFileName also ends
 * in, so a refused name becomes empty rather than an error. Nothing here keeps state, so calls may
 * come in any order.
 */
#include "DriverLogic.h"

#include "core/FileName.h"
#include "core/OsKind.h"

void SplitList(const std::wstring& text, wchar_t separator, wchar_t keySeparator, std::vector<std::wstring>& keys,
               std::vector<std::wstring>& values) {
    keys.clear();
    values.clear();
    for (const std::wstring& piece : SplitList(text, separator)) {
        // The first key separator alone cuts the piece: with "=" the piece "A=b=c" gives the key
        // "A" and the value "b=c".
        size_t at = keySeparator ? piece.find(keySeparator) : std::wstring::npos;
        if (at == std::wstring::npos) {
            keys.push_back(piece);
            values.emplace_back();
        } else {
            keys.push_back(piece.substr(0, at));
            values.push_back(piece.substr(at + 1));
        }
    }
}

std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    size_t start = 0;
    // Empty pieces are kept so that positions match between lists: "a&&b" gives "a", "" and "b",
    // and "a&" gives "a" and "".
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::wstring::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<DriverEntry> DriverEntries(const std::wstring& languages, const std::wstring& versions,
                                       const std::wstring& methods, const std::wstring& testPages,
                                       const std::wstring& driverNos) {
    std::vector<std::wstring> codes, names;
    SplitList(languages, L'&', L'=', codes, names);
    std::vector<std::wstring> versionList = SplitList(versions, L'&');
    std::vector<std::wstring> methodList = SplitList(methods, L'&');
    std::vector<std::wstring> testList = SplitList(testPages, L'&');
    std::vector<std::wstring> numberList = SplitList(driverNos, L'&');
    auto at = [](const std::vector<std::wstring>& list, size_t i) {
        return i < list.size() ? list[i] : std::wstring();
    };
    std::vector<DriverEntry> entries;
    // The versions decide the count: versions "1&2" with methods "EXE" give two entries, the
    // second with an empty method; surplus languages are dropped.
    for (size_t i = 0; i < versionList.size(); ++i) {
        DriverEntry entry;
        entry.language = at(codes, i);
        entry.languageName = at(names, i);
        entry.version = versionList[i];
        entry.method = at(methodList, i);
        entry.testPage = at(testList, i) == L"Y" ? 1 : 0;
        entry.driverNo = at(numberList, i);
        entries.push_back(entry);
    }
    return entries;
}

std::wstring PlainFileName(const std::wstring& name) { return names::IsPlainFileName(name) ? name : std::wstring(); }

std::wstring LinkFileName(const std::wstring& link) {
    size_t slash = link.rfind(L'/');
    // A link ending in "/" leaves an empty name, which comes back empty.
    return PlainFileName(slash == std::wstring::npos ? link : link.substr(slash + 1));
}

std::wstring AddPrinterCommand(const std::wstring& windowsFolder, int osKind) {
    const bool family9x = osKind == OS_WIN95 || osKind == OS_WIN98 || osKind == OS_WINME;
    std::wstring program = windowsFolder + (family9x ? L"RUNDLL32.EXE" : L"system32\\rundll32.exe");
    return L"\"" + program + L"\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter";
}

RebootChoiceTexts RebootChoice(int variant) {
    switch (variant) {
    case 1: return {61447, 61448, 61515, 61450};
    case 2: return {61446, 61449, 61515, 61451};
    case 3: return {61445, 61514, 61515, 61516};
    default: return {61513, 61514, 61515, 61516};
    }
}
