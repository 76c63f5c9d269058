// KTCleaner: removes every trace of a printer driver named in the printer
// catalog beside it. Without arguments it shows the catalog's list; with
// /d"<entry>" it removes that entry at once and restarts the computer.
#include <windows.h>
#include <commctrl.h>

#include "CleanerDlg.h"
#include "CleanerLogic.h"
#include "PrinterCatalog.h"

namespace {
// One catalog and entry for the window, one for command-line mode.
CPrinterCatalog g_windowCatalog;
CCatalogEntry g_windowEntry;
CPrinterCatalog g_commandCatalog;
CCatalogEntry g_commandEntry;
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    base::CMessageBoxPrompt prompt;
    CCleanerDlg window(g_windowCatalog, g_windowEntry, prompt);
    CCleanerProgressDlg progress;
    std::wstring entryName;
    if (ParseCleanerCommandLine(commandLine ? commandLine : L"", entryName))
        RunCommandLineMode(entryName, g_commandCatalog, g_commandEntry, progress, prompt);
    else
        window.DoModal(nullptr);
    return 0;
}
