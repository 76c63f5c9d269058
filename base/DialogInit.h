// Dialog initialisation data (resource type 240, numbered like its dialog):
// per control a record of the control's id, the message that hands the data
// to it, the data's length in bytes and the data; a zero id ends the list.
// The cable guide keeps its players' saved properties there.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace base {

constexpr WORD kDialogInitResourceType = 240;
// The record's data is a control's saved property stream.
constexpr WORD kDialogInitLoadFromStream = 0x0376;

struct DialogInitRecord {
    WORD controlId = 0;
    WORD message = 0;
    std::string data;
};

// The records of a block up to its end mark. False, with the records read
// so far, when a record runs past the block or the end mark is missing.
bool ParseDialogInit(const void* bytes, size_t size, std::vector<DialogInitRecord>& records);

// The saved property stream of one control of the dialog, from the resource
// module. False when the dialog has no such data or the block is broken.
bool LoadControlStream(UINT dialogId, int controlId, std::string& stream);

}  // namespace base
