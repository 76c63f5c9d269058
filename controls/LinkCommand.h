// The parts of opening a web address that are plain text work: cutting the
// browser's command line, putting the address on it and the texts for a
// failed start. No Windows header, so they build and are tested anywhere.
#pragma once
#include <string>

namespace controls {

// The browser's command line from the registry without its placeholder: the
// text before the first "\"%1\"", else before the first "%1"; the whole line
// when it holds neither.
std::wstring CutBrowserCommand(const std::wstring& command);

// The line that starts the browser on the address: the cut command, one space
// and the address in double quotes (backslashes before the closing quote are
// doubled, so the quote still ends the argument). An address can only ever be
// one argument: one that holds a double quote or a line break is refused
// (false, line untouched).
bool BrowserCommandLine(const std::wstring& cutCommand, const std::wstring& address, std::wstring& line);

// The text that tells the user why a start failed, for a start result of 32
// or less (the codes of the old program start functions).
std::wstring LinkErrorText(int result);

}  // namespace controls
