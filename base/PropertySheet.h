// Property sheet (and wizard) with pages whose templates come from the
// resource module.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace base {

class CPropertySheet;

class CPropertyPage {
public:
    explicit CPropertyPage(UINT templateId) : m_templateId(templateId) {}
    virtual ~CPropertyPage() = default;
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    HWND Handle() const { return m_hWnd; }
    HWND Sheet() const { return m_hWnd ? GetParent(m_hWnd) : nullptr; }
    UINT TemplateId() const { return m_templateId; }

protected:
    friend class CPropertySheet;
    virtual BOOL OnInitDialog() { return TRUE; }
    // Notification handlers; the return values follow the property sheet's
    // rules (0 accepts, -1 refuses a page change, a template id jumps).
    virtual BOOL OnSetActive() { return TRUE; }
    virtual BOOL OnKillActive() { return TRUE; }
    virtual LRESULT OnWizardNext() { return 0; }
    virtual LRESULT OnWizardBack() { return 0; }
    virtual BOOL OnWizardFinish() { return TRUE; }
    virtual BOOL OnQueryCancel() { return TRUE; }
    // Other messages; TRUE when handled.
    virtual INT_PTR PageProc(UINT msg, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HWND m_hWnd = nullptr;
    CPropertySheet* m_pSheetObject = nullptr;

private:
    static INT_PTR CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnNotify(NMHDR* hdr);
};

// The sheet runs modeless under a modal loop of its own, so that a derived
// sheet sees every message before the sheet's dialog handling does
// (PreTranslateMessage) and can handle the sheet window's own messages
// (SheetProc).
class CPropertySheet {
public:
    explicit CPropertySheet(std::wstring caption) : m_caption(std::move(caption)) {}
    virtual ~CPropertySheet() = default;
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;

    void AddPage(CPropertyPage* page) {
        page->m_pSheetObject = this;
        m_pages.push_back(page);
    }
    void SetWizardMode() { m_bWizard = true; }
    void SetStartPage(int index) { m_nStartPage = index; }
    // Runs the sheet modally (the parent is disabled meanwhile). The result
    // is IDOK when a page accepted Finish (or OK), IDCANCEL when the sheet was
    // cancelled or closed, or the value given to EndSheet; -1 when the sheet
    // could not be made.
    INT_PTR DoModal(HWND parent);
    HWND Handle() const { return m_hWnd; }
    // Ends the modal run with the result; the window goes away at once.
    void EndSheet(INT_PTR result);
    // Makes the page with the template id the current one.
    void SetActivePageById(UINT templateId);

protected:
    // Called once the sheet window exists.
    virtual void OnSheetCreated() {}
    // Every message of the modal loop passes here first; true swallows it.
    virtual bool PreTranslateMessage(MSG&) { return false; }
    // The sheet window's messages; true when handled (result in result).
    virtual bool SheetProc(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    // The sheet window's default handling, for use inside SheetProc.
    LRESULT DefaultSheetProc(UINT msg, WPARAM wParam, LPARAM lParam);

    std::wstring m_caption;
    std::vector<CPropertyPage*> m_pages;
    bool m_bWizard = false;
    int m_nStartPage = 0;
    HWND m_hWnd = nullptr;

private:
    friend class CPropertyPage;
    static int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Attach(HWND hwnd);

    WNDPROC m_pfnSheetProc = nullptr;

    bool m_bEnded = false;
    INT_PTR m_result = IDCANCEL;
};

}  // namespace base
