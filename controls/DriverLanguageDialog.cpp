/*
 * Runs a small modal dialog that offers a list of entries and gives back the index of the chosen
 * one. Run stores the driver name, mode and entries in members, DoModal builds the window, and
 * OnInitDialog fills it from those members. OnOK and OnCancel end the dialog with a number, which
 * Run checks before handing it on.
 */
#include "DriverLanguageDialog.h"

#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"

CDriverLanguageDialog::CDriverLanguageDialog(base::IUserPrompt* prompt)
    : CDialog(IDD_DRIVER_LANGUAGE), m_pPrompt(prompt ? prompt : &m_messageBox) {}

int CDriverLanguageDialog::Run(HWND parent, const std::wstring& driverName, int mode,
                               const std::vector<std::wstring>& entries) {
    m_strDriverName = driverName;
    m_nMode = mode;
    // Only borrowed: the caller's vector is used during the modal loop, and the pointer is cleared
    // afterwards so that none is left dangling.
    m_pEntries = &entries;
    INT_PTR result = DoModal(parent);
    m_pEntries = nullptr;
    // With 3 entries, 0 to 2 pass; a cancel (-1) or any other value becomes -1.
    return result >= 0 && static_cast<size_t>(result) < entries.size() ? static_cast<int>(result) : -1;
}

std::wstring CDriverLanguageDialog::ModeText(int mode, const std::wstring& driverName) {
    UINT format = 0;
    switch (mode) {
    case 1: format = IDS_LANG_DLG_NOT_INSTALLED_FMT; break;
    case 2: format = IDS_LANG_DLG_REINSTALL_FMT; break;
    case 3: format = IDS_LANG_DLG_NEW_DRIVER_FMT; break;
    default: return std::wstring();
    }
    return base::Format(base::LoadText(format).c_str(), driverName.c_str());
}

BOOL CDriverLanguageDialog::OnInitDialog() {
    SetItemText(IDC_LANG_TEXT, base::LoadText(IDS_LANG_DLG_DEFAULT).c_str());
    SetItemText(IDOK, base::LoadText(IDS_OK).c_str());
    SetItemText(IDCANCEL, base::LoadText(IDS_CANCEL).c_str());
    HWND list = Item(IDC_LANG_LIST);
    if (m_pEntries) {
        // Inserted at the end, never sorted: a line's index is its entry's.
        for (const std::wstring& entry : *m_pEntries)
            SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry.c_str()));
    }
    // Replaces the default text set above; a mode outside 1 to 3 leaves the line empty.
    SetItemText(IDC_LANG_TEXT, ModeText(m_nMode, m_strDriverName).c_str());
    return TRUE;
}

void CDriverLanguageDialog::OnOK() {
    LRESULT selected = SendMessageW(Item(IDC_LANG_LIST), LB_GETCURSEL, 0, 0);
    // Without a selection the dialog stays open, so the user can pick or cancel.
    if (selected == LB_ERR) {
        m_pPrompt->Show(m_hWnd, base::LoadText(IDS_LANG_SELECT_PLEASE), base::LoadText(IDS_PRODUCT_NAME), MB_OK);
        return;
    }
    End(selected);
}
