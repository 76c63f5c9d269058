// Reads the parallel-port ID the way the main program does, under whatever
// Windows version Wine reports to this program, and prints what it got:
//   kind=<OsKind> result=<0|1> length=<L> id=<text>
#include <cstdio>
#include <string>

#include "printers/PrinterSystem.h"
#include "core/OsKind.h"
#include "core/SystemUtil.h"

int wmain() {
    int kind = 0;
    std::wstring patch;
    if (!CSystemUtil().IdentifyOs(kind, patch)) {
        std::printf("kind=0 result=0 length=0 id=\n");
        return 2;
    }
    std::string id;
    DWORD length = 0;
    int result = CPrinterSystem().LPTGetDeviceID(id, length, kind);
    std::printf("kind=%d result=%d length=%lu id=%s\n", kind, result, static_cast<unsigned long>(length), id.c_str());
    return 0;
}
