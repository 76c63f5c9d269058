#include <windows.h>

#include "KT204App.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The program takes no arguments; whatever is on its command line is ignored.
    CKT204App app;
    return app.Main(instance);
}
