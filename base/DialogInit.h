// Dialog initialisation data from the resource module (the block's format:
// DialogInitBlock.h). The cable guide keeps its players' saved properties there.
#pragma once
#include <windows.h>

#include <string>

#include "DialogInitBlock.h"

namespace base {

// The saved property stream of one control of the dialog, from the resource
// module. False when the dialog has no such data or the block is broken.
bool LoadControlStream(UINT dialogId, int controlId, std::string& stream);

}  // namespace base
