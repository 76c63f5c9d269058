#include "DialogInit.h"

#include <cstring>

#include "Resources.h"

namespace base {

bool ParseDialogInit(const void* bytes, size_t size, std::vector<DialogInitRecord>& records) {
    records.clear();
    const auto* p = static_cast<const unsigned char*>(bytes);
    size_t at = 0;
    auto word = [&](size_t offset) { return static_cast<WORD>(p[offset] | (p[offset + 1] << 8)); };
    for (;;) {
        if (!p || size - at < sizeof(WORD)) return false;  // no end mark
        WORD id = word(at);
        if (id == 0) return true;
        if (size - at < 2 * sizeof(WORD) + sizeof(DWORD)) return false;
        DialogInitRecord record;
        record.controlId = id;
        record.message = word(at + 2);
        DWORD length = static_cast<DWORD>(word(at + 4)) | static_cast<DWORD>(word(at + 6)) << 16;
        at += 2 * sizeof(WORD) + sizeof(DWORD);
        if (length > size - at) return false;
        record.data.assign(reinterpret_cast<const char*>(p + at), length);
        at += length;
        records.push_back(std::move(record));
    }
}

bool LoadControlStream(UINT dialogId, int controlId, std::string& stream) {
    stream.clear();
    HMODULE module = ResourceModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(dialogId), MAKEINTRESOURCEW(kDialogInitResourceType));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    std::vector<DialogInitRecord> records;
    if (!ParseDialogInit(bytes, SizeofResource(module, found), records)) return false;
    for (const DialogInitRecord& record : records) {
        if (record.controlId != controlId || record.message != kDialogInitLoadFromStream) continue;
        stream = record.data;
        return true;
    }
    return false;
}

}  // namespace base
