// The wizard's six pages. Each sets the sheet's buttons itself when it
// becomes active, starts its task where it has one, and routes Next, Back
// and Finish.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/PropertySheet.h"
#include "ShockwaveFlash.h"

class CKT204PropertySheet;

class CKT204Page : public base::CPropertyPage {
public:
    CKT204Page(CKT204PropertySheet& sheet, UINT templateId) : CPropertyPage(templateId), m_sheet(sheet) {}

    HWND Item(int id) const { return m_hWnd ? GetDlgItem(m_hWnd, id) : nullptr; }
    void ShowItem(int id, bool show) const;
    void EnableItem(int id, bool enable) const;
    void SetItemText(int id, const std::wstring& text) const;
    // A string of the language module as a control's text.
    void SetItemTextRes(int id, UINT textId) const;
    // False on a page that the user cannot leave backwards: the sheet keeps
    // its Back button hidden there whatever a task posts.
    virtual bool HasBack() const { return true; }

protected:
    // One of the sheet's buttons: shown or hidden, enabled or disabled.
    void SetButton(int id, bool shown, bool enabled) const;

    CKT204PropertySheet& m_sheet;
};

class CKT204PageCableGuide : public CKT204Page {
public:
    explicit CKT204PageCableGuide(CKT204PropertySheet& sheet);

    // The two animations (parallel and USB cable); without a player the
    // still pictures stand in their place.
    CShockwaveFlash m_flashParallel;
    CShockwaveFlash m_flashUsb;

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    INT_PTR PageProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class CKT204PageSearchInfo : public CKT204Page {
public:
    explicit CKT204PageSearchInfo(CKT204PropertySheet& sheet);
    // Fills the list view (on the user-interface thread).
    void SetRows(const std::vector<std::vector<std::wstring>>& rows);
    // The selected row, or -1.
    int Selected() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    BOOL OnQueryCancel() override;
};

// The driver-update and reinstall pages share their look and their Next and
// Finish handling.
class CKT204PageChoice : public CKT204Page {
public:
    CKT204PageChoice(CKT204PropertySheet& sheet, UINT templateId) : CKT204Page(sheet, templateId) {}
    // Shows the three restart choices (the task does this when a restart is
    // needed) and remembers that they were shown.
    virtual void ShowChoices();
    bool ChoicesShown() const { return m_bChoiceShown != 0; }
    // The task has shown the choices through the view: Finish reads them.
    void MarkChoicesShown() { m_bChoiceShown = 1; }

protected:
    BOOL OnInitDialog() override;
    // The activation common to both pages (buttons, pictures, choices).
    void ActivateCommon();
    LRESULT OnWizardNext() override;
    BOOL OnWizardFinish() override;

    int m_bChoiceShown = 0;
};

class CKT204PageDriverUpdate : public CKT204PageChoice {
public:
    explicit CKT204PageDriverUpdate(CKT204PropertySheet& sheet);

    int m_nState = 0;
    int m_bScanDriver = 0;
    std::wstring m_strScanLink;

protected:
    BOOL OnSetActive() override;
};

class CKT204PageDiagnosis : public CKT204Page {
public:
    explicit CKT204PageDiagnosis(CKT204PropertySheet& sheet);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
};

class CKT204PageReinstall : public CKT204PageChoice {
public:
    explicit CKT204PageReinstall(CKT204PropertySheet& sheet);

protected:
    BOOL OnSetActive() override;
};

class CKT204PageDriverInstall : public CKT204Page {
public:
    explicit CKT204PageDriverInstall(CKT204PropertySheet& sheet);

    int m_nState = 0;
    // What this page starts (an unpacked archive, the Add Printer wizard)
    // stays started: no page before it can take the installation back, and
    // the one in order before it (the reinstall page) runs nothing outside
    // the resume modes.
    bool HasBack() const override { return false; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override { return -1; }
    INT_PTR PageProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
