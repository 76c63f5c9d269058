#include "TestSupport.h"

#include <vector>

#include "tests/common/RegTools.h"

MessageCounter::MessageCounter() {
    RegisterClass(L"KT204 test counter");
    Create(L"KT204 test counter", L"", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr);
}

LRESULT MessageCounter::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP + 7) {
        ++m_count;
        return 0;
    }
    return Default(msg, wParam, lParam);
}
