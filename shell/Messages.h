// The main program's private window messages. Other programs and the tests
// send them too, so each keeps its number.
#pragma once
#include <windows.h>

enum KT204Message : UINT {
    // The tray icon's callback to its window: wParam the icon id, lParam the
    // mouse message.
    WM_KT204_TRAYICON = 1034,
    // To the frame: a second copy or the update manager wakes the running
    // program (lParam 0 also asks for a diagnosis).
    WM_KT204_ACTIVATE = 1101,
    // To the frame: closes the open main dialog.
    WM_KT204_CLOSEMAIN = 1112,
};
