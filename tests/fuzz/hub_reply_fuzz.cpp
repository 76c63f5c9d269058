// A USB hub driver's name reply as the hub walk receives it: the root hub's
// name (length in the first four bytes, name from offset 4) and a port's
// connection name (name from offset 8 to the reply's end).
#include "FuzzSupport.h"
#include "printers/DeviceText.h"
#include "printers/PortIdentLogic.h"

namespace {

void CheckName(const std::vector<unsigned char>& reply, size_t offset, size_t bytes) {
    std::wstring name = usbwire::NameAt(reply, offset, bytes);
    size_t end = bytes < reply.size() ? bytes : reply.size();
    FUZZ_CHECK(end <= offset ? name.empty() : name.size() <= (end - offset) / 2);
    FUZZ_CHECK(!fuzz::Contains(name, L'\0'));
    for (size_t i = 0; i < name.size(); ++i)
        FUZZ_CHECK(static_cast<uint32_t>(name[i]) == ReadLe16(reply.data() + offset + 2 * i));
    // The name ends at a terminator or at the end of what may be read.
    size_t next = offset + 2 * name.size();
    if (next + 1 < end) FUZZ_CHECK(ReadLe16(reply.data() + next) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> reply(data, data + size);
    if (size >= 4) CheckName(reply, usbwire::kRootHubNameOffset, ReadLe32(reply.data()));
    CheckName(reply, usbwire::kConnectionNameOffset, reply.size());
    CheckName(reply, usbwire::kRootHubNameOffset, reply.size());
    return 0;
}
