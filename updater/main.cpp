/*
 * Runs the application object on the command line and returns its result as the exit code.
 */
#include <windows.h>

#include "Update204App.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    CUpdate204App app(commandLine ? commandLine : L"");
    return app.Main(instance);
}
