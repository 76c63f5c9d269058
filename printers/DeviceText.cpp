/*
 * Cuts single names out of texts and bytes that come from outside the program. Each function works
 * only on its arguments and copes with a missing separator or terminator by stopping at the end of
 * the input.
 */
#include "DeviceText.h"

std::wstring GetDeviceIdField(const std::wstring& key, const std::wstring& deviceId) {
    size_t at = deviceId.find(key + L":");
    if (at == std::wstring::npos) return std::wstring();
    size_t start = at + key.size() + 1;
    size_t end = deviceId.find(L';', start);
    // In "MFG:X;MDL:P1;" the key MDL is at 6, start is 10 and end is 12, which gives "P1".
    return deviceId.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring DriverVersionFileName(const std::wstring& dataFile) {
    // Either slash separates on Windows, and "C:NAME" is a name on drive C.
    size_t last = dataFile.find_last_of(L"\\/:");
    std::wstring name = last == std::wstring::npos ? dataFile : dataFile.substr(last + 1);
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot, 4);
    return name + L".VER";
}

namespace usbwire {

std::wstring NameAt(const std::vector<unsigned char>& reply, size_t offset, size_t bytes) {
    std::wstring name;
    // `bytes` counts from the start of the reply, not from offset; a lone last byte is not read.
    for (size_t i = offset; i + 1 < bytes && i + 1 < reply.size(); i += 2) {
        wchar_t c = static_cast<wchar_t>(reply[i] | (reply[i + 1] << 8));
        if (!c) break;
        name += c;
    }
    return name;
}

}  // namespace usbwire
