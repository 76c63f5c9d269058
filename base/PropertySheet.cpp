/*
 * Runs property sheets and wizards as modal dialogs, with C++ objects behind the sheet and page
 * windows. DoModal makes a page handle for each CPropertyPage, creates the sheet modeless and
 * pumps messages itself until a page accepts, EndSheet is called or the window goes. Window
 * properties lead from a window back to its object: StaticProc uses one for pages, SubclassProc
 * one for the sheet. Pages report through OnNotify, which writes the outcome into the sheet's
 * m_result for DoModal to return. The sheet does not own its pages, so they must outlive the run.
 */
#include "PropertySheet.h"

#include "App.h"
#include "Resources.h"

namespace base {

namespace {
const wchar_t kPageProp[] = L"KT204.Page";
const wchar_t kSheetProp[] = L"KT204.Sheet";
// The sheet being created on this thread; the sheet callback has no user data.
thread_local CPropertySheet* t_creatingSheet = nullptr;
}  // namespace

INT_PTR CPropertyPage::PageProc(UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR CPropertyPage::OnNotify(NMHDR* hdr) {
    LRESULT result = 0;
    switch (hdr->code) {
    case PSN_SETACTIVE: result = OnSetActive() ? 0 : -1; break;
    // The handler says TRUE to agree, but this notification wants FALSE for that. So OnKillActive
    // returning FALSE gives TRUE here, and the page stays.
    case PSN_KILLACTIVE: result = OnKillActive() ? FALSE : TRUE; break;
    case PSN_WIZNEXT: result = OnWizardNext(); break;
    case PSN_WIZBACK: result = OnWizardBack(); break;
    case PSN_WIZFINISH:
        result = OnWizardFinish() ? FALSE : TRUE;
        if (!result && m_pSheetObject) m_pSheetObject->m_result = IDOK;
        break;
    case PSN_APPLY:
        if (m_pSheetObject) m_pSheetObject->m_result = IDOK;
        result = PSNRET_NOERROR;
        break;
    case PSN_QUERYCANCEL:
        result = OnQueryCancel() ? FALSE : TRUE;
        if (!result && m_pSheetObject) m_pSheetObject->m_result = IDCANCEL;
        break;
    default: return FALSE;
    }
    // The return value of a dialog procedure only tells that the message was handled; the sheet
    // reads the answer from DWLP_MSGRESULT.
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK CPropertyPage::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CPropertyPage*>(GetPropW(hwnd, kPageProp));
    // The page's lParam carries the object that DoModal put there. Messages sent before
    // WM_INITDIALOG find no object and get the default handling.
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
    if (msg == PSCB_INITIALIZED && t_creatingSheet) t_creatingSheet->Attach(hwnd);
    return 0;
}

void CPropertySheet::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    // Set before the procedure is swapped, as SubclassProc finds the object through it.
    SetPropW(hwnd, kSheetProp, this);
    m_pfnSheetProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CPropertySheet::SubclassProc)));
    OnSheetCreated();
}

LRESULT CPropertySheet::DefaultSheetProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(m_pfnSheetProc, m_hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK CPropertySheet::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CPropertySheet*>(GetPropW(hwnd, kSheetProp));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (self->SheetProc(msg, wParam, lParam, result)) return result;
    WNDPROC previous = self->m_pfnSheetProc;
    // Last message of the window: the old procedure is put back but still gets to see it, and the
    // null m_hWnd ends DoModal's loop.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(hwnd, kSheetProp);
        self->m_hWnd = nullptr;
    }
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

// Nothing is destroyed here; DoModal's loop tests m_bEnded on its next turn.
void CPropertySheet::EndSheet(INT_PTR result) {
    m_result = result;
    m_bEnded = true;
    // Wakes the modal loop, which destroys the window.
    if (m_hWnd) PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

void CPropertySheet::SetActivePageById(UINT templateId) {
    if (m_hWnd) PropSheet_SetCurSelByID(m_hWnd, templateId);
}

INT_PTR CPropertySheet::DoModal(HWND parent) {
    UseCommonControls();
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
            // The handles are ours to destroy until PropertySheetW takes them.
            for (HPROPSHEETPAGE made : handles) DestroyPropertySheetPage(made);
            return -1;
        }
        handles.push_back(h);
    }
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof(psh);
    psh.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW | PSH_MODELESS | (m_bWizard ? PSH_WIZARD : 0);
    psh.hwndParent = parent;
    psh.hInstance = ResourceModule();
    psh.pszCaption = m_caption.c_str();
    psh.nPages = static_cast<UINT>(handles.size());
    psh.nStartPage = static_cast<UINT>(m_nStartPage);
    psh.phpage = handles.data();
    psh.pfnCallback = &CPropertySheet::SheetCallback;
    m_bEnded = false;
    m_result = IDCANCEL;
    // Restored afterwards, so a sheet made while another is being created leaves the outer one in
    // place.
    CPropertySheet* previous = t_creatingSheet;
    t_creatingSheet = this;
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    t_creatingSheet = previous;
    if (!sheet || !IsWindow(sheet)) {
        m_hWnd = nullptr;
        return -1;
    }
    // Does nothing when SheetCallback has attached the window already, inside PropertySheetW.
    if (!m_hWnd) Attach(sheet);

    bool parentEnabled = parent && IsWindowEnabled(parent);
    if (parentEnabled) EnableWindow(parent, FALSE);
    bool quit = false;
    int quitCode = 0;
    // The sheet is done when a page accepted Finish or Cancel (it then has no
    // current page), when EndSheet was called or when the window went away.
    while (!m_bEnded && m_hWnd && PropSheet_GetCurrentPageHwnd(sheet)) {
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (PreTranslateMessage(msg)) continue;
        // PreTranslateMessage may have closed the sheet, hence the test. A message the sheet takes
        // here has been dispatched as well.
        if (m_hWnd && PropSheet_IsDialogMessage(sheet, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Enabled before the sheet goes: with the parent still disabled, Windows could activate
    // another program's window instead. A parent that was disabled from the start stays so.
    if (parentEnabled) EnableWindow(parent, TRUE);
    if (IsWindow(sheet)) DestroyWindow(sheet);
    m_hWnd = nullptr;
    if (parent && parentEnabled) SetActiveWindow(parent);
    // A quit that ended the loop belongs to the loop outside.
    if (quit) PostQuitMessage(quitCode);
    return m_result;
}

}  // namespace base
