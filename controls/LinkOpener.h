// Starts the user's web browser on an address: the program that the registry
// names for opening web pages (.htm), with the address as its one argument.
#pragma once
#include <string>

// Start results of 32 or less say why nothing was started (see LinkErrorText).
constexpr int kLinkStarted = 33;
constexpr int kLinkNoAssociation = 31;   // no file type for web pages
constexpr int kLinkBadAssociation = 27;  // the file type has no readable open command
constexpr int kLinkAddressRefused = 2;   // the address cannot stay one argument (see BrowserCommandLine)

// Reads the default value of HKEY_CLASSES_ROOT\.htm (the file type), then the
// default of "<type>\shell\open\command" (at most MAX_PATH characters), cuts
// the placeholder off, appends the quoted address and starts the line with
// CreateProcess and the show command. Returns kLinkStarted, or a result of 32
// or less: the ones above, or the failed start's system error mapped the way
// the old program start functions report it (2, 3, 5, 8, 11, 26, 32).
int OpenLink(const std::wstring& address, int showCommand);
