// Texts that printers, the spooler and the USB drivers hand the program: the
// fields of an IEEE 1284 device ID, the name of a driver's version file, and
// the names in USB hub replies. No Windows header: this file also builds
// natively (and is fuzzed).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The value of "KEY:" in an IEEE 1284 ID, up to the next ";" (or the end of
// the ID). The first occurrence of "KEY:" decides; case counts. Empty when the
// ID has no such key.
std::wstring GetDeviceIdField(const std::wstring& key, const std::wstring& deviceId);

// The name of the ".VER" file that describes a driver data file: the file's
// name (after the last "\", "/" or ":"), its extension (the dot and up to
// three characters after it) replaced by ".VER". The result never names a
// folder: it is joined to the system folder or the driver directory.
std::wstring DriverVersionFileName(const std::wstring& dataFile);

namespace usbwire {

// The UTF-16 name (little-endian units) that starts at `offset` of a hub
// reply, up to its terminator, the first `bytes` bytes of the reply or the
// reply's end, whichever comes first.
std::wstring NameAt(const std::vector<unsigned char>& reply, size_t offset, size_t bytes);

}  // namespace usbwire
