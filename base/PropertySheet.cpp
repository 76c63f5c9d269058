#include "PropertySheet.h"

#include "Resources.h"

namespace base {

namespace {
const wchar_t kPageProp[] = L"KT204.Page";
// The sheet being created on this thread; the sheet callback has no user data.
thread_local CPropertySheet* t_creatingSheet = nullptr;
}  // namespace

INT_PTR CPropertyPage::PageProc(UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR CPropertyPage::OnNotify(NMHDR* hdr) {
    LRESULT result = 0;
    switch (hdr->code) {
    case PSN_SETACTIVE: result = OnSetActive() ? 0 : -1; break;
    case PSN_KILLACTIVE: result = OnKillActive() ? FALSE : TRUE; break;
    case PSN_WIZNEXT: result = OnWizardNext(); break;
    case PSN_WIZBACK: result = OnWizardBack(); break;
    case PSN_WIZFINISH: result = OnWizardFinish() ? FALSE : TRUE; break;
    case PSN_QUERYCANCEL: result = OnQueryCancel() ? FALSE : TRUE; break;
    default: return FALSE;
    }
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK CPropertyPage::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CPropertyPage*>(GetPropW(hwnd, kPageProp));
    if (!self && msg == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        self = reinterpret_cast<CPropertyPage*>(psp->lParam);
        self->m_hWnd = hwnd;
        SetPropW(hwnd, kPageProp, self);
        return self->OnInitDialog();
    }
    if (!self) return FALSE;
    if (msg == WM_NOTIFY) {
        if (self->OnNotify(reinterpret_cast<NMHDR*>(lParam))) return TRUE;
    }
    if (msg == WM_NCDESTROY) {
        INT_PTR result = self->PageProc(msg, wParam, lParam);
        RemovePropW(hwnd, kPageProp);
        self->m_hWnd = nullptr;
        return result;
    }
    return self->PageProc(msg, wParam, lParam);
}

int CALLBACK CPropertySheet::SheetCallback(HWND hwnd, UINT msg, LPARAM) {
    if (msg == PSCB_INITIALIZED && t_creatingSheet) {
        t_creatingSheet->m_hWnd = hwnd;
        t_creatingSheet->OnSheetCreated();
    }
    return 0;
}

INT_PTR CPropertySheet::DoModal(HWND parent) {
    std::vector<HPROPSHEETPAGE> handles;
    for (CPropertyPage* page : m_pages) {
        PROPSHEETPAGEW psp = {};
        psp.dwSize = sizeof(psp);
        psp.hInstance = ResourceModule();
        psp.pszTemplate = MAKEINTRESOURCEW(page->m_templateId);
        psp.pfnDlgProc = &CPropertyPage::StaticProc;
        psp.lParam = reinterpret_cast<LPARAM>(page);
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
        if (!h) {
            for (HPROPSHEETPAGE made : handles) DestroyPropertySheetPage(made);
            return -1;
        }
        handles.push_back(h);
    }
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof(psh);
    psh.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW | (m_bWizard ? PSH_WIZARD : 0);
    psh.hwndParent = parent;
    psh.hInstance = ResourceModule();
    psh.pszCaption = m_caption.c_str();
    psh.nPages = static_cast<UINT>(handles.size());
    psh.nStartPage = static_cast<UINT>(m_nStartPage);
    psh.phpage = handles.data();
    psh.pfnCallback = &CPropertySheet::SheetCallback;
    CPropertySheet* previous = t_creatingSheet;
    t_creatingSheet = this;
    INT_PTR result = PropertySheetW(&psh);
    t_creatingSheet = previous;
    m_hWnd = nullptr;
    return result;
}

}  // namespace base
