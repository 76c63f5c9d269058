// Test stand-in for the maker's port lookup library "ZERaze.dll". It records
// the arguments of each GetDevicePort call and answers what the test set,
// both under HKCU\Software\KT204Test\ZERaze:
//   written: "Model", "Manufacturer", "VidPid" (ANSI texts), "Calls" (count)
//   read:    "Result" (number, default 1), "Port" (ANSI text, default empty)
#include <windows.h>

namespace {

const char kKey[] = "Software\\KT204Test\\ZERaze";

void Record(HKEY key, const char* name, const char* text) {
    if (!text) text = "";
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(lstrlenA(text) + 1));
}

}  // namespace

extern "C" __declspec(dllexport) int WINAPI
    GetDevicePort(const char* model, const char* manufacturer, const char* vidPid, char* port, DWORD* value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    Record(key, "Model", model);
    Record(key, "Manufacturer", manufacturer);
    Record(key, "VidPid", vidPid);
    DWORD calls = 0, size = sizeof(calls);
    RegQueryValueExA(key, "Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(&calls), &size);
    ++calls;
    RegSetValueExA(key, "Calls", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&calls), sizeof(calls));

    DWORD result = 1;
    size = sizeof(result);
    RegQueryValueExA(key, "Result", nullptr, nullptr, reinterpret_cast<BYTE*>(&result), &size);
    char answer[260] = {};
    size = sizeof(answer) - 1;
    RegQueryValueExA(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(answer), &size);
    RegCloseKey(key);
    if (port) lstrcpynA(port, answer, 260);
    if (value) *value = 0;
    return static_cast<int>(result);
}
