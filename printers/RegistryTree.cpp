/*
 * Removes a registry key depth first, emptying each key of its subkeys before deleting the key
 * itself.
 */
#include "RegistryTree.h"

void DeleteKeyTree(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    wchar_t name[256];
    for (;;) {
        DWORD chars = 256;
        // Index 0 each time: the subkey found before is gone, so the remaining ones have moved up.
        if (RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DeleteKeyTree(root, path + L"\\" + name);
        // A subkey that cannot be removed would be found again forever.
        HKEY again;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &again) == ERROR_SUCCESS) {
            RegCloseKey(again);
            break;
        }
    }
    RegCloseKey(key);
    RegDeleteKeyW(root, path.c_str());
}
