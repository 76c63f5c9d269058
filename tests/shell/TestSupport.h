// Helpers of the shell tests: child programs and folders (common), and a
// window that counts messages.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include "base/Window.h"
#include "tests/common/TestProcess.h"

// A hidden window that counts the WM_APP + 7 messages it receives (the
// count may be read from any thread).
class MessageCounter : public base::CWindow {
public:
    MessageCounter();
    int Count() const { return m_count.load(); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::atomic<int> m_count{0};
};
