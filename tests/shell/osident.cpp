// Prints "<OsKind>|<patch text>" (kind 0 when identification fails) and exits
// with the kind.
#include <cstdio>

#include "core/SystemUtil.h"

int wmain() {
    int kind = 0;
    std::wstring patch;
    bool ok = CSystemUtil().IdentifyOs(kind, patch);
    std::wprintf(L"%d|%ls\n", ok ? kind : 0, patch.c_str());
    return ok ? kind : 0;
}
