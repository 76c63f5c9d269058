// A flat button that shows a picture and changes it while the mouse is over
// it: the "in" picture while hovered or pressed, the "out" picture otherwise.
// It takes over an owner-drawn button of a dialog; the dialog hands its
// notifications on with ReflectToControl (SubclassedControl.h).
#pragma once
#include <string>

#include "SubclassedControl.h"
#include "base/Scoped.h"

class CPictureButton : public CSubclassedControl {
public:
    CPictureButton() = default;
    ~CPictureButton() override;

    // Pictures are bitmaps of the language module, each drawn without the
    // pixels of its transparent colour. outId 0: no "out" picture (the "in"
    // picture is shown always). Returns 0, 1 when a picture cannot be read,
    // 2 when its mask cannot be made.
    int SetPictures(UINT inId, COLORREF inTransparent, UINT outId = 0, COLORREF outTransparent = 0);
    // The cursor over the button, a cursor of the language module. Returns 0,
    // 1 when it cannot be loaded.
    int SetCursorRes(UINT cursorId, bool redraw = true);
    // A tooltip with text number textId; an empty text sets nothing.
    void SetTooltip(UINT textId, bool activate = true);
    // An address that a click opens in the browser (empty: none).
    void SetTargetAddress(const std::wstring& address) { m_strTargetAddress = address; }
    void SetFlat(bool flat);
    void SetDrawTransparent(bool transparent);

    bool IsHovering() const { return m_bHover; }
    const std::wstring& TargetAddress() const { return m_strTargetAddress; }

    // Draws the button for an owner-draw request.
    void DrawItem(const DRAWITEMSTRUCT& item);

    bool OnReflected(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSubclassed() override;
    void OnDetaching() override;

private:
    struct Picture {
        base::CScopedGdiObject image;  // transparent pixels made black
        base::CScopedGdiObject mask;   // monochrome, set where transparent
        int width = 0, height = 0;
        bool IsValid() const { return image.IsValid(); }
    };
    static int LoadPicture(UINT id, COLORREF transparent, Picture& picture);
    void OnMouseMove(WPARAM keys, LPARAM position);
    void CancelHover();
    void OnDisabled();
    void CopyParentBackground(HDC dc, const RECT& client);
    void DrawPicture(HDC dc, const Picture& picture, int x, int y);
    void DrawCaption(HDC dc, RECT rc, bool pressed, bool disabled);

    Picture m_in, m_out;
    bool m_bFlat = true;
    bool m_bDrawTransparent = true;
    bool m_bHover = false;
    bool m_bIsDefault = false;  // the dialog made it the default button
    HCURSOR m_hCursor = nullptr;
    base::CScopedGdiObject m_background;  // the parent's pixels behind the button
    std::wstring m_strTargetAddress;
};
