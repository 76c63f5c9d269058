// A printer's IEEE 1284 device-ID reply as the port driver returns it: the
// bytes written into the 4096-byte output buffer, their count the returned
// size. The ID text is taken from it and its fields read as the printer list
// reads them (maker, model).
#include <cstring>

#include "FuzzSupport.h"
#include "printers/DeviceText.h"
#include "printers/PortIdentLogic.h"

namespace {

void CheckField(const std::wstring& key, const std::wstring& id) {
    std::wstring field = GetDeviceIdField(key, id);
    FUZZ_CHECK(!fuzz::Contains(field, L';'));
    size_t at = id.find(key + L":");
    if (at == std::wstring::npos) {
        FUZZ_CHECK(field.empty());
        return;
    }
    // The value of the first "KEY:", up to the next ";" or the end.
    size_t start = at + key.size() + 1;
    FUZZ_CHECK(id.compare(start, field.size(), field) == 0);
    size_t after = start + field.size();
    FUZZ_CHECK(after == id.size() || id[after] == L';');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static unsigned char reply[kDeviceIdBufferSize];
    size_t returned = size < kDeviceIdBufferSize ? size : kDeviceIdBufferSize;
    std::memset(reply, 0, sizeof(reply));
    std::memcpy(reply, data, returned);

    DeviceIdText id = TakeDeviceId(reply, returned);
    FUZZ_CHECK(id.bRead == (returned != 0));
    FUZZ_CHECK(id.nLength <= kDeviceIdMaxTaken);
    FUZZ_CHECK(id.strId.size() < kDeviceIdMaxTaken);
    if (id.nLength) FUZZ_CHECK(id.strId.size() < id.nLength);
    FUZZ_CHECK(id.strId.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(id.strId.data(), reply + 2, id.strId.size()) == 0);

    std::wstring text = fuzz::WideFromAnsi(id.strId);
    for (const wchar_t* key : {L"MFG", L"MDL", L"MODEL", L"CMD", L"CLS", L"DES", L"COMMAND SET", L""})
        CheckField(key, text);
    return 0;
}
