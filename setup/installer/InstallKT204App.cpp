// The installer's application object: the wizard is its main window, and the
// program ends when the wizard closes. It takes no command-line arguments.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "InstallKT204Dlg.h"
#include "base/App.h"

namespace {

class CInstallKT204App : public base::CApp {
protected:
    bool InitInstance() override {
        bool ole = SUCCEEDED(OleInitialize(nullptr));
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        {
            CInstallKT204Dlg sheet;
            sheet.Run();
        }
        if (ole) OleUninitialize();
        return false;  // the wizard was the whole program
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CInstallKT204App app;
    return app.Main(instance);
}
