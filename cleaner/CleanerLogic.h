// Rules of the cleaner that need no Windows header: its command line, the
// version text of its caption, and the shape a catalog value must have
// before it may name a file, a folder or a registry key to delete.
#pragma once
#include <string>

// The entry name of command-line mode. False (name untouched) when the
// arguments do not contain "/d": the window opens. Without a double quote the
// name is everything after the first "/d"; otherwise it is the text between
// the double quote that follows "/d" and the next double quote.
bool ParseCleanerCommandLine(const std::wstring& arguments, std::wstring& entryName);

// "(V%d.%d%d)": the two words of the most significant version number and the
// high word of the least significant one (1.1.3.0 gives "(V1.13)").
std::wstring CleanerVersionText(unsigned long versionMs, unsigned long versionLs);

// A catalog value reaches only what it names inside the folder or key it is
// joined to:
// - a plain name is one part: not empty, no "\", "/" or ":", no wildcard,
//   not "." or ".." (key names of monitors, print processors, USB IDs,
//   device IDs, the Uninstall entry);
// - a nested name may have several parts separated by "\", each of them a
//   plain name (device class keys, the checksum ID as a key below the
//   parallel enumerator);
// - a file-name value is one plain file name by the rule of every name from
//   outside (core/FileName.h): no wildcard of any Windows (< > " too), no
//   device name, no trailing dot or space (file-name prefixes, INF files,
//   shortcut names);
// - a folder value is several file names separated by "\" (program-menu
//   folders);
// - a full path begins with a drive ("C:\") or a share ("\\server\") and has
//   no "." or ".." part and no wildcard (dependent files that the spooler
//   lists).
bool IsPlainName(const std::wstring& name);
bool IsNestedName(const std::wstring& name);
bool IsFileNameValue(const std::wstring& name);
bool IsFolderValue(const std::wstring& name);
bool IsFullPath(const std::wstring& path);

// What a catalog value becomes inside a folder (which ends in a backslash);
// empty when the value may not become it.
// The pattern of the files that begin with a prefix: folder + prefix + "*.*".
std::wstring PrefixFilePattern(const std::wstring& folder, const std::wstring& prefix);
// A file of the folder (an INF file).
std::wstring FileInFolder(const std::wstring& folder, const std::wstring& name);
// A desktop shortcut: folder + name + ".LNK".
std::wstring ShortcutPath(const std::wstring& folder, const std::wstring& name);
// A program-menu folder, nested folders allowed.
std::wstring MenuFolderPath(const std::wstring& folder, const std::wstring& name);
// A registry key below its parent key: parent + "\\" + name, the name a
// plain name (nested: a nested name); empty when the name may not be one.
std::wstring KeyBelow(const std::wstring& parent, const std::wstring& name, bool nested);
