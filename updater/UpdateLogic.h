// The update manager's rules that need no Windows: its command line, which
// message a download result shows, which files must carry a signature, and
// the publisher setting. No Windows header.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/ServiceCodes.h"

namespace upd {

// The marker the main program puts on the update manager's command line.
inline constexpr std::wstring_view kCommandMarker = L"UPDATE204_OK";

// False when the marker is missing. Otherwise the version is the rest of the
// line after the marker and one separator character, counted from the start
// of the line: the marker is expected at the start.
bool VersionFromCommandLine(std::wstring_view commandLine, std::wstring& version);

// The code the update manager's transfer reports when the internet
// functions stay offline (the transfer window's own name for it).
inline constexpr int kUpdateOfflineResult = SVC_UPDATE_OFFLINE;

// The message a failed download shows; 0 for none (cancelled, or a code
// without a message of its own).
unsigned MessageForResult(int result);

// True for a file that must pass the signature check before it is
// installed: any program image (its first bytes are "MZ") and any file whose
// extension Windows runs, loads or interprets as code.
bool NeedsSignature(std::wstring_view fileName, const unsigned char* head, size_t headSize);

using Thumbprint = std::array<uint8_t, 20>;

// The publisher setting: one or more SHA-1 thumbprints of the publisher's
// signing certificates, 40 hexadecimal digits each (spaces and colons inside
// one are ignored), separated by ';' or ','. A part that is not a thumbprint
// is skipped; `bad` (when given) counts such parts.
std::vector<Thumbprint> ParsePublishers(std::wstring_view setting, int* bad = nullptr);

std::wstring ThumbprintText(const Thumbprint& thumbprint);  // upper-case hex

}  // namespace upd
