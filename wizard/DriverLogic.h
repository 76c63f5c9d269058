// The driver work's rules that need no Windows: the driver offer of the web
// service split into one entry per language, file names taken from the
// service, and the texts of the restart choice.
#pragma once
#include <string>
#include <vector>

// One driver language the service offers.
struct DriverEntry {
    std::wstring language;      // language code
    std::wstring languageName;  // its display name
    std::wstring version;
    std::wstring method;  // "OS", "ADD" or "EXE"
    int testPage = 0;     // 1 for "Y": a test page after the setup program
    std::wstring driverNo;
};

// Cuts the text at every separator; with a key separator each piece is cut
// once more into a key and a value (no key separator: the whole piece is the
// key, the value empty). The lists stay index-aligned. An empty text has no
// pieces.
void SplitList(const std::wstring& text, wchar_t separator, wchar_t keySeparator, std::vector<std::wstring>& keys,
               std::vector<std::wstring>& values);
std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t separator);

// The five answer texts of the newer-driver question ("&" between entries;
// languages as code "=" name). One entry per version; a missing piece of
// another list stays empty.
std::vector<DriverEntry> DriverEntries(const std::wstring& languages, const std::wstring& versions,
                                       const std::wstring& methods, const std::wstring& testPages,
                                       const std::wstring& driverNos);

// A file name from the service as a plain name inside the download folder,
// by the one file-name rule (core/FileName.h): empty when refused.
std::wstring PlainFileName(const std::wstring& name);
// The part of a link after its last "/", as a plain file name (empty: refused).
std::wstring LinkFileName(const std::wstring& link);

// The command that opens Windows' Add Printer wizard, its program started by
// full path (never looked for in the current folder first): RUNDLL32.EXE in
// the Windows folder on the 9x family, rundll32.exe in the system folder on
// NT. The folder ends in a backslash; osKind is an OsKindCode.
std::wstring AddPrinterCommand(const std::wstring& windowsFolder, int osKind);

// The restart choice's texts: the page title and the three radio buttons.
struct RebootChoiceTexts {
    unsigned title, now, later, cancel;
};
// Variant 0 page default, 1 multifunction driver, 2 scan driver, 3 printer
// driver; any other variant is 0.
RebootChoiceTexts RebootChoice(int variant);
