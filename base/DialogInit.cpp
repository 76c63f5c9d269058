/*
 * Finds the resource numbered like the dialog, has ParseDialogInit split it and copies out the
 * first stream record for the wanted control.
 */
#include "DialogInit.h"

#include <vector>

#include "Resources.h"

namespace base {

bool LoadControlStream(UINT dialogId, int controlId, std::string& stream) {
    stream.clear();
    HMODULE module = ResourceModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(dialogId), MAKEINTRESOURCEW(kDialogInitResourceType));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    std::vector<DialogInitRecord> records;
    // A broken block counts as no data at all, even when the wanted record came before the damage.
    if (!ParseDialogInit(bytes, SizeofResource(module, found), records)) return false;
    for (const DialogInitRecord& record : records) {
        if (record.controlId != controlId || record.message != kDialogInitLoadFromStream) continue;
        stream = record.data;
        return true;
    }
    return false;
}

}  // namespace base
