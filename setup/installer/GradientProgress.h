// The install page's progress bar: a progress control that paints itself as
// colour bands from a start to an end colour inside a one-pixel frame, with
// the percentage on top when asked. It takes the standard progress messages
// (range, position, step) and two of its own, so a worker thread drives it
// with messages.
#pragma once
#include <windows.h>
#include <commctrl.h>

class CGradientProgress {
public:
    // wParam: start colour, lParam: end colour (COLORREF).
    static constexpr UINT kSetColours = WM_USER + 0x200;
    // wParam: nonzero shows the percentage.
    static constexpr UINT kShowPercent = WM_USER + 0x201;

    CGradientProgress();
    CGradientProgress(const CGradientProgress&) = delete;
    CGradientProgress& operator=(const CGradientProgress&) = delete;
    ~CGradientProgress();

    // Takes over the painting of a progress control of a dialog.
    bool Attach(HWND control);
    HWND Handle() const { return m_hWnd; }

    int Lower() const { return m_nLower; }
    int Upper() const { return m_nUpper; }
    int Position() const { return m_nPos; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc, const RECT& client);
    int SetPos(int pos);

    HWND m_hWnd = nullptr;
    WNDPROC m_pOldProc = nullptr;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    int m_nPos = 0;
    COLORREF m_clrStart = RGB(255, 0, 0);
    COLORREF m_clrEnd = RGB(0, 0, 255);
    COLORREF m_clrBkgnd;
    COLORREF m_clrText = RGB(255, 255, 255);
    bool m_bShowPercent = false;
};
