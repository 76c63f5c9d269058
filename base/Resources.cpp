#include "Resources.h"

namespace base {

namespace {
HINSTANCE g_resourceModule = nullptr;
}

void SetResourceModule(HINSTANCE module) { g_resourceModule = module; }

HINSTANCE ResourceModule() { return g_resourceModule ? g_resourceModule : GetModuleHandleW(nullptr); }

std::wstring LoadText(UINT id) {
    // With a zero buffer size LoadStringW hands back a read-only pointer into
    // the resource itself, so texts of any length load whole.
    const wchar_t* text = nullptr;
    int length = LoadStringW(ResourceModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) return std::wstring();
    return std::wstring(text, static_cast<size_t>(length));
}

HMENU LoadMenuRes(UINT id) { return LoadMenuW(ResourceModule(), MAKEINTRESOURCEW(id)); }

HBITMAP LoadBitmapRes(UINT id) {
    return static_cast<HBITMAP>(
        LoadImageW(ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HICON LoadIconRes(UINT id, int size) {
    return static_cast<HICON>(
        LoadImageW(ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, size ? 0 : LR_DEFAULTSIZE));
}

HCURSOR LoadCursorRes(UINT id) {
    return static_cast<HCURSOR>(LoadImageW(ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

}  // namespace base
