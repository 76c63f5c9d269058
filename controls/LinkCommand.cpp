/*
 * Does the text work for opening a web address, without calling the system. CutBrowserCommand
 * strips the placeholder from a registered command, BrowserCommandLine puts the quoted address in
 * its place, and LinkErrorText words a failed start for the user. The functions share no state.
 */
#include "LinkCommand.h"

namespace controls {

std::wstring CutBrowserCommand(const std::wstring& command) {
    // The quoted form is tried first, so that its opening quote is not left behind. For example,
    // app.exe -u "%1" -x becomes app.exe -u with its trailing space; whatever follows the
    // placeholder is dropped too.
    size_t at = command.find(L"\"%1\"");
    if (at == std::wstring::npos) at = command.find(L"%1");
    return at == std::wstring::npos ? command : command.substr(0, at);
}

bool BrowserCommandLine(const std::wstring& cutCommand, const std::wstring& address, std::wstring& line) {
    if (address.find_first_of(L"\"\r\n") != std::wstring::npos) return false;
    // Backslashes right before a double quote escape it on a command line;
    // doubled they stay backslashes and the quote closes the argument.
    size_t backslashes = 0;
    while (backslashes < address.size() && address[address.size() - 1 - backslashes] == L'\\') ++backslashes;
    // An address ending in one backslash gets a second one before the closing quote.
    line = cutCommand + L" \"" + address + std::wstring(backslashes, L'\\') + L"\"";
    return true;
}

std::wstring LinkErrorText(int result) {
    switch (result) {
    case 0: return L"The operating system is out\nof memory or resources.";
    case 2: return L"The specified file was not found.";
    case 3: return L"The specified path was not found.";
    case 5: return L"The operating system denied\naccess to the specified file.";
    case 8: return L"There was not enough memory to complete the operation.";
    case 11: return L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return L"A sharing violation occurred. ";
    case 27: return L"The filename association is\nincomplete or invalid.";
    case 28: return L"The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return L"The DDE transaction failed.";
    case 30:
        return L"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return L"There is no application associated\nwith the given filename extension.";
    case 32: return L"The specified dynamic-link library was not found.";
    }
    // Codes without a text of their own show their number, for example 7.
    return L"Unknown Error (" + std::to_wstring(result) + L") occurred.";
}

}  // namespace controls
