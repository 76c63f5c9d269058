// Stand-in for the failure guide program "Trouvex.exe" that the wizard opens
// with "-Trouvex=<guide>&Lng=<language>". It records its command line and
// ends: one line "Trouvex.exe\t<command line>" (UTF-8) appended to the file
// named by "RunLog" under HKCU\Software\KT204Test\Trouvex. A test-only tool.
#include <windows.h>

#include "RunRecord.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    standin::RecordRun(L"Trouvex", {standin::FileNameOf(standin::OwnPath()), GetCommandLineW()});
    return 0;
}
