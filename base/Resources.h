// The resource source of a program: the loaded language module (or the
// program file itself when a program carries its own resources).
#pragma once
#include <windows.h>

#include <string>

namespace base {

void SetResourceModule(HINSTANCE module);
HINSTANCE ResourceModule();

// Loads a text by number; empty when the module has no such string.
std::wstring LoadText(UINT id);

HMENU LoadMenuRes(UINT id);
HBITMAP LoadBitmapRes(UINT id);
// Icons at the given size (0 = the system's default size for icons).
HICON LoadIconRes(UINT id, int size = 0);
HCURSOR LoadCursorRes(UINT id);

}  // namespace base
