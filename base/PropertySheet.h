// Property sheet (and wizard) with pages whose templates come from the
// resource module.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace base {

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

private:
    static INT_PTR CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnNotify(NMHDR* hdr);
};

class CPropertySheet {
public:
    explicit CPropertySheet(std::wstring caption) : m_caption(std::move(caption)) {}
    virtual ~CPropertySheet() = default;
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;

    void AddPage(CPropertyPage* page) { m_pages.push_back(page); }
    void SetWizardMode() { m_bWizard = true; }
    void SetStartPage(int index) { m_nStartPage = index; }
    // Runs the sheet modally; the result is what the property sheet returns
    // (for a wizard: ID_PSRESTARTWINDOWS and friends, or 0/1).
    INT_PTR DoModal(HWND parent);
    HWND Handle() const { return m_hWnd; }

protected:
    // Called once the sheet window exists.
    virtual void OnSheetCreated() {}

    std::wstring m_caption;
    std::vector<CPropertyPage*> m_pages;
    bool m_bWizard = false;
    int m_nStartPage = 0;
    HWND m_hWnd = nullptr;

private:
    static int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lParam);
};

}  // namespace base
