// A dialog without a window frame, painted from a picture of the language
// module: it is dragged by any point of its surface, its labels and check
// boxes show the picture through, it takes the picture's outline (pixels of a
// key colour are cut away) and it opens with an outline that grows from a
// start point to the dialog.
#pragma once
#include <windows.h>

#include <vector>

#include "SkinGeometry.h"
#include "base/Window.h"

class CSkinDialog : public base::CDialog {
public:
    // The animation starts at (startX, startY) in the default start mode;
    // parent: the window the dialog centres on (none: the screen).
    CSkinDialog(int startX, int startY, UINT templateId, HWND parent);
    ~CSkinDialog() override;

    // The modeless window, made but not shown; after the opening animation.
    HWND Create();

    // The pixels of bitmap outside the key colour's tolerance (include 0) or
    // within it (include 1) as a region; none without a bitmap. The rows'
    // rectangles reach the system batch by batch.
    static HRGN MakeRegion(HBITMAP bitmap, COLORREF key, int include, size_t batch = shell::kRegionBatch);
    // The union of the runs, handed over batch rectangles at a time.
    static HRGN RegionFromRuns(const std::vector<shell::PixelRun>& runs, size_t batch);

    HRGN ShapeRegion() const { return m_hShapeRegion; }
    HICON Icon() const { return m_hIcon; }

    // Opening animation: effect 1 the system's caption animation, any other
    // the inverted outline drawn step by step.
    void SetAnimation(bool enabled, int startMode, int effect) {
        m_bAnimate = enabled;
        m_nStartMode = startMode;
        m_nEffect = effect;
    }

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnFinalDestroy() override;

    // Takes bitmap as the background and its outline without the key colour
    // as the window's shape; the window is drawn again.
    void SetBackground(HBITMAP bitmap, COLORREF key);

    HBITMAP m_hBackground = nullptr;
    HRGN m_hShapeRegion = nullptr;
    HBRUSH m_hHollowBrush = nullptr;
    HWND m_hParentWnd = nullptr;
    bool m_bAnimate = true;
    int m_nStartX = 0, m_nStartY = 0;
    int m_nDelayMs = 10;
    int m_nSteps = 25;
    int m_nStartMode = 0;
    int m_nStartMode2 = 0;
    int m_nEffect = 0;
    HICON m_hIcon = nullptr;       // big icon, drawn when minimised
    HICON m_hSmallIcon = nullptr;  // small icon of the caption and task bar

private:
    void ApplyShape();
    void RunOpeningAnimation();
    void DrawOutlineAnimation(const RECT& start, const RECT& end);
    bool OnEraseBackground(HDC dc);
    bool OnPaintMinimised();
    void FreeResources();
};
