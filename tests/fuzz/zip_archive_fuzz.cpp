// A ZIP file as the installer and the update manager open it: the end
// record, the central directory, then every entry read to its end. Nothing
// may be handed out beyond what an entry declares, and the declared total
// stays under the cap.
#include <cstring>

#include "FuzzSupport.h"
#include "setup/ZipArchive.h"

namespace {

class CMemoryInput : public zip::IZipInput {
public:
    CMemoryInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() override { return m_size; }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override {
        if (offset > m_size || size > m_size - offset)
            throw CFileException(CFileException::EndOfFile, 0, "read past the end of the archive");
        if (size) std::memcpy(buffer, m_data + offset, size);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryInput input(data, size);
    zip::CZipArchive archive;
    try {
        archive.Open(input);
    } catch (const CZipException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    }
    uint64_t declared = 0;
    for (const zip::ZipEntry& entry : archive.Entries()) {
        declared += entry.uncompressedSize;
        FUZZ_CHECK(entry.localHeaderOffset < size);
        FUZZ_CHECK(entry.dataLimit <= size);
        FUZZ_CHECK(entry.method == zip::kMethodStored || entry.method == zip::kMethodDeflated);
        FUZZ_CHECK(!(entry.flags & zip::kFlagEncrypted));
    }
    FUZZ_CHECK(declared <= zip::kMaxDeclaredBytes);

    static uint8_t buffer[65536];
    size_t visited = 0;
    for (bool more = archive.GoToFirstEntry(); more; more = archive.GoToNextEntry()) {
        ++visited;
        const zip::ZipEntry& entry = archive.CurrentEntry();
        try {
            archive.OpenEntry();
            uint64_t total = 0;
            for (;;) {
                size_t got = archive.ReadEntry(buffer, sizeof(buffer));
                FUZZ_CHECK(got <= sizeof(buffer));
                total += got;
                FUZZ_CHECK(total <= entry.uncompressedSize);
                if (got < sizeof(buffer)) break;
            }
            // The data ended without complaint: it has the declared size.
            FUZZ_CHECK(total == entry.uncompressedSize);
            archive.CloseEntry();
        } catch (const CZipException&) {
            archive.CloseEntry();
        } catch (const CFileException&) {
            archive.CloseEntry();
        }
    }
    FUZZ_CHECK(visited == archive.Entries().size());
    return 0;
}
