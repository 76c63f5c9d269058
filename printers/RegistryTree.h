// Removal of a registry key with everything below it, for every Windows
// version (the NT family refuses to delete a key that still has subkeys).
#pragma once
#include <windows.h>

#include <string>

// Deletes root\path and all its subkeys; does nothing when the key is absent.
void DeleteKeyTree(HKEY root, const std::wstring& path);
