// A static text of a dialog that works as a web link: underlined, coloured
// (link, visited, under the mouse), a hand cursor and a tooltip with the
// address; a click opens the address in the browser. The dialog hands its
// WM_CTLCOLORSTATIC and WM_COMMAND on with ReflectToControl
// (SubclassedControl.h).
#pragma once
#include <string>

#include "SubclassedControl.h"
#include "base/Prompt.h"
#include "base/Scoped.h"

class CHyperLink : public CSubclassedControl {
public:
    static constexpr COLORREF kLinkColour = RGB(0, 0, 238);
    static constexpr COLORREF kVisitedColour = RGB(85, 26, 139);
    static constexpr int kHandCursorId = 106;  // in the Windows help program

    // prompt: where the failure box goes (nullptr: a real message box).
    explicit CHyperLink(base::IUserPrompt* prompt = nullptr);
    ~CHyperLink() override;

    // Before the control is taken over: the address (empty: the control's text).
    void SetAddress(const std::wstring& address) { m_strAddress = address; }
    const std::wstring& Address() const { return m_strAddress; }
    void SetUnderline(bool underline) { m_bUnderline = underline; }
    void SetAdjustToText(bool adjust) { m_bAdjustToText = adjust; }

    bool IsVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bHover; }
    COLORREF TextColour() const;

    // The click: opens the address with show command 5 (OpenLink); marks the
    // link visited, or beeps and tells the user why it could not be opened.
    void OnClicked();

    bool OnReflected(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSubclassed() override;
    void OnDetaching() override;

private:
    void AdjustToText();
    void LoadHandCursor();
    void SetHover(bool hover);

    base::IUserPrompt* m_pPrompt;
    base::CMessageBoxPrompt m_messageBox;
    std::wstring m_strAddress;
    bool m_bVisited = false;
    bool m_bHover = false;
    bool m_bUnderline = true;
    bool m_bAdjustToText = true;
    base::CScopedGdiObject m_font;    // the control's font, underlined
    HFONT m_hOriginalFont = nullptr;  // given back when the control is let go
    HCURSOR m_hCursor = nullptr;
    bool m_bOwnCursor = false;  // a copy of ours, not the shared system cursor
};
