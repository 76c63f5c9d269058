/*
 * Opens a ZIP archive from a file or any other input and lets its entries be visited only once all
 * their names have been accepted. Opening parses the archive, then decodes each name, checks it
 * and compares its file key with those before it; one refusal closes the archive and raises an
 * exception. The decoded names run parallel to the archive's entries, so the current index serves
 * both. The file input must stay alive while the archive reads through it, which sets the order of
 * opening and closing.
 */
#include "ZipReader.h"

#include <climits>
#include <set>

#include "ZipNames.h"
#include "base/Text.h"

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;

std::string Utf8(const std::wstring& text) { return base::ToCodePage(text, CP_UTF8); }

// Names through the system's code page and upper-case mapping.
class CSystemNames : public zip::INameSystem {
public:
    // The first call only measures, the second converts. MB_ERR_INVALID_CHARS makes bad bytes fail
    // instead of turning into a substitute character. Empty input also gives false, as the system
    // call refuses a zero length.
    bool FromAnsi(std::string_view bytes, std::wstring& text) const override {
        int length = static_cast<int>(bytes.size());
        int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
        if (n <= 0) return false;
        text.assign(static_cast<size_t>(n), L'\0');
        return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), n) == n;
    }
    // This mapping works unit by unit and keeps the length, so any other count means failure and
    // the text is returned as it was.
    std::wstring UpperCase(const std::wstring& text) const override {
        std::wstring upper(text.size(), L'\0');
        int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                             upper.data(), static_cast<int>(upper.size()));
        return n == static_cast<int>(upper.size()) ? upper : text;
    }
};
const CSystemNames g_systemNames;

std::wstring FileKey(const std::wstring& name) { return zip::FileKey(name, g_systemNames); }

}  // namespace

CZipFileInput::CZipFileInput(const std::wstring& path) {
    // Sharing for reading only keeps others from opening the file for writing, so the size taken
    // below holds while the handle is open.
    m_hFile.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_hFile) throw CFileException(CFileException::OpenFailed, GetLastError(), "cannot open " + Utf8(path));
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile.Get(), &high);
    // INVALID_FILE_SIZE is also a valid low half of a large size; only the error code tells the
    // two apart.
    DWORD error = low == INVALID_FILE_SIZE ? GetLastError() : NO_ERROR;
    if (error != NO_ERROR) throw CFileException(CFileException::ReadFailed, error, "cannot size " + Utf8(path));
    m_nSize = (static_cast<uint64_t>(high) << 32) | low;
}

// Fills the whole buffer or raises CFileException; a short read is never reported as success.
void CZipFileInput::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // Written as a subtraction because offset + size could wrap. With a file of 100 bytes, offset
    // 90 and size 20 fail, as 20 is more than the 10 left.
    if (offset > m_nSize || size > m_nSize - offset)
        throw CFileException(CFileException::EndOfFile, 0, "read past the end of the archive");
    // Reads that follow one another need no seek.
    if (offset != m_nPosition) {
        LONG high = static_cast<LONG>(offset >> 32);
        DWORD low = SetFilePointer(m_hFile.Get(), static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
            throw CFileException(CFileException::ReadFailed, GetLastError(), "cannot seek in the archive");
        m_nPosition = offset;
    }
    auto* out = static_cast<BYTE*>(buffer);
    while (size > 0) {
        // ReadFile takes a 32-bit count, so a large request is split into pieces of at most 256
        // MB.
        DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(m_hFile.Get(), out, want, &got, nullptr)) {
            DWORD error = GetLastError();
            m_nPosition = ULLONG_MAX;  // unknown: seek before the next read
            throw CFileException(CFileException::ReadFailed, error, "cannot read the archive");
        }
        m_nPosition += got;
        // Without this, a file that yields no more bytes would keep the loop running forever.
        if (got == 0) throw CFileException(CFileException::EndOfFile, 0, "the archive ended early");
        out += got;
        size -= got;
    }
}

std::wstring DecodeEntryName(const zip::ZipEntry& entry) { return zip::DecodeEntryName(entry, g_systemNames); }

// The extended timestamp is already UTC and wins. The DOS fields hold local time, so they are
// converted with this computer's time zone, and the result can differ between computers.
time_t EntryModificationTime(const zip::ZipEntry& entry) {
    if (entry.hasUnixTime) return static_cast<time_t>(entry.unixTime);
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(entry.dosDate, entry.dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return -1;
    ULONGLONG ticks = (static_cast<ULONGLONG>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    // The subtraction below is unsigned and would wrap for a time before 1970.
    if (ticks < kUnixEpochInFileTime) return -1;
    return static_cast<time_t>((ticks - kUnixEpochInFileTime) / 10000000ULL);
}

CZipReader::CZipReader() = default;
// Members are destroyed in reverse order of declaration, so m_archive goes before the m_pFile it
// may read from.
CZipReader::~CZipReader() = default;

void CZipReader::Open(const std::wstring& path) {
    Close();
    auto file = std::make_unique<CZipFileInput>(path);
    // The local pointer owns the file until the archive is accepted, so a failure closes it.
    // Moving the pointer afterwards leaves the object where it is, and the archive's use of it
    // stays valid.
    Open(*file);
    m_pFile = std::move(file);
}

void CZipReader::Open(zip::IZipInput& input) {
    m_archive.Close();
    m_names.clear();
    m_archive.Open(input);
    // Collected apart and moved into m_names only when every entry has passed, so a refused
    // archive leaves no names behind.
    std::vector<std::wstring> names;
    names.reserve(m_archive.Entries().size());
    std::set<std::wstring> files;
    for (const zip::ZipEntry& entry : m_archive.Entries()) {
        std::wstring name = DecodeEntryName(entry);
        zip::NameProblem problem = zip::CheckEntryName(std::wstring_view(name));
        if (problem != zip::NameProblem::None) {
            m_archive.Close();
            throw CZipException(CZipException::UnsafeName,
                                "entry \"" + Utf8(name) + "\" refused: " + zip::NameProblemText(problem));
        }
        // Two entries for one file: the later would silently replace the
        // earlier.
        if (!files.insert(FileKey(name)).second) {
            m_archive.Close();
            throw CZipException(CZipException::DuplicateName, "entry \"" + Utf8(name) + "\" refused: its name repeats");
        }
        names.push_back(std::move(name));
    }
    m_names = std::move(names);
}

void CZipReader::Close() {
    // The archive is closed before the file it reads from is released.
    m_archive.Close();
    m_names.clear();
    m_pFile.reset();
}

// Needs an open archive with a current entry: the index into m_names is not range checked.
void CZipReader::GetEntryInfo(CZipEntryInfo& info) const {
    const zip::ZipEntry& entry = m_archive.CurrentEntry();
    info.m_strName = m_names[m_archive.CurrentIndex()];
    info.m_nNameLength = entry.name.size();
    info.m_dwExternalAttributes = entry.externalAttributes;
    info.m_tModified = EntryModificationTime(entry);
    info.m_dwSize = entry.uncompressedSize;
}
