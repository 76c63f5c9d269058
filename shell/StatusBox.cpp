/*
 * A modeless text box that centres and shows itself while it is initialised.
 */
#include "StatusBox.h"

#include "base/Resources.h"
#include "lang/resource.h"

CStatusBox::CStatusBox() : CDialog(IDD_STATUS_BOX) {}

bool CStatusBox::Open(HWND owner) { return CreateModeless(owner) != nullptr; }

void CStatusBox::SetText(const std::wstring& text) {
    SetItemText(IDC_STATUS_TEXT, text.c_str());
    // Paints at once, so the text appears even if the caller works on without dispatching
    // messages.
    UpdateWindow(m_hWnd);
}

BOOL CStatusBox::OnInitDialog() {
    SetItemText(IDC_STATUS_TEXT, base::LoadText(IDS_STATUS_BOX_INITIAL).c_str());
    CenterOnScreen();
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
    return TRUE;
}
