// A driver's data file as the spooler names it (wide text): the name of its
// ".VER" file, which is joined to the system folder or the driver directory
// and must therefore name no other folder.
#include "FuzzSupport.h"
#include "printers/DeviceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring dataFile = fuzz::WideFromUtf16(fuzz::Bytes(data, size));
    std::wstring name = DriverVersionFileName(dataFile);
    FUZZ_CHECK(name.size() >= 4 && name.compare(name.size() - 4, 4, L".VER") == 0);
    std::wstring stem = name.substr(0, name.size() - 4);
    FUZZ_CHECK(stem.find_first_of(L"\\/:") == std::wstring::npos);
    FUZZ_CHECK(stem.size() <= dataFile.size());
    return 0;
}
