/*
 * Fills and runs the wizard's pages, from the cable guide and the printer search to driver
 * installation and diagnosis. A page sets its fixed texts once, when its dialog is made; each time
 * it becomes active it returns buttons and pictures to a starting view, and a page with work to do
 * then starts a task through the sheet. Printer, mode, failure guide number, retry flag and end
 * action live on the sheet, where the button handlers read or set them. Next and Back handlers
 * answer 0 for the neighbouring page, -1 to stay, or a dialog id to jump to that page.
 */
#include "WizardPages.h"

#include <commctrl.h>

#include "base/DialogInit.h"
#include "base/Resources.h"
#include "core/ProgramSettings.h"
#include "DriverTasks.h"
#include "KT204PropertySheet.h"
#include "lang/resource.h"

// ---------------------------------------------------------------- common

void CKT204Page::ShowItem(int id, bool show) const {
    // An id without a control on this page is passed over, here and in the two helpers below.
    if (HWND item = Item(id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void CKT204Page::EnableItem(int id, bool enable) const {
    if (HWND item = Item(id)) EnableWindow(item, enable);
}

void CKT204Page::SetItemText(int id, const std::wstring& text) const {
    if (HWND item = Item(id)) SetWindowTextW(item, text.c_str());
}

void CKT204Page::SetItemTextRes(int id, UINT textId) const { SetItemText(id, base::LoadText(textId)); }

// The buttons belong to the sheet, not to the page, so a state set here outlasts the page that set
// it. That is why each OnSetActive sets all four again, directly or through ActivateCommon.
// Without a sheet window or the button nothing happens.
void CKT204Page::SetButton(int id, bool shown, bool enabled) const {
    HWND sheet = Sheet();
    if (!sheet) return;
    if (HWND button = GetDlgItem(sheet, id)) {
        ShowWindow(button, shown ? SW_SHOW : SW_HIDE);
        EnableWindow(button, enabled);
    }
}

// ---------------------------------------------------------------- cable guide

CKT204PageCableGuide::CKT204PageCableGuide(CKT204PropertySheet& sheet) : CKT204Page(sheet, IDD_PAGE_CABLE_GUIDE) {}

BOOL CKT204PageCableGuide::OnInitDialog() {
    SetItemTextRes(IDC_CABLE_INTRO_DIAG, IDS_CABLE_INTRO_DIAG);
    SetItemTextRes(IDC_CABLE_INTRO_UPDATE, IDS_CABLE_INTRO_UPDATE);
    SetItemTextRes(IDC_CABLE_PICTURE_HINT, IDS_CABLE_PICTURE_HINT);
    SetItemTextRes(IDC_CABLE_PARALLEL_LABEL, IDS_CABLE_PARALLEL);
    SetItemTextRes(IDC_CABLE_USB_LABEL, IDS_CABLE_USB);
    SetItemTextRes(IDC_CABLE_NEXT_HINT, IDS_CABLE_NEXT_HINT);
    SetItemTextRes(IDC_CABLE_OR, IDS_CABLE_OR);
    // The animations come from the program folder; where no player can be
    // made the still pictures of the dialog stay.
    std::wstring folder;
    m_sheet.m_system.GetFolder(CSystemUtil::FolderProgramFiles, folder);
    // No separator is added in front, so the folder has to arrive with its trailing backslash.
    folder += L"Varnelo\\KT204";
    // The players start from the properties the dialog saved for them (the
    // movies of a standard installation); the movies are then set from
    // the program folder as it is here.
    std::string saved;
    base::LoadControlStream(IDD_PAGE_CABLE_GUIDE, IDC_FLASH_PARALLEL, saved);
    if (m_flashParallel.Create(m_hWnd, IDC_FLASH_PARALLEL, saved)) m_flashParallel.SetMovie(folder + L"\\paral.swf");
    base::LoadControlStream(IDD_PAGE_CABLE_GUIDE, IDC_FLASH_USB, saved);
    if (m_flashUsb.Create(m_hWnd, IDC_FLASH_USB, saved)) m_flashUsb.SetMovie(folder + L"\\usb.swf");
    // Both introductions lie in the dialog and one is hidden; every mode other than diagnosis gets
    // the update text.
    bool diagnosis = m_sheet.Mode() == WIZARD_DIAGNOSIS;
    ShowItem(IDC_CABLE_INTRO_DIAG, diagnosis);
    ShowItem(IDC_CABLE_INTRO_UPDATE, !diagnosis);
    return TRUE;
}

INT_PTR CKT204PageCableGuide::PageProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The players leave while their windows still stand.
    if (msg == WM_DESTROY) {
        // Windows sends WM_DESTROY to a parent before its child windows are destroyed, so this is
        // the last moment to take the players down in order. The message still goes on to the base
        // page afterwards.
        m_flashParallel.Destroy();
        m_flashUsb.Destroy();
    }
    return CKT204Page::PageProc(msg, wParam, lParam);
}

// No task is started here, so Next and Cancel can be used at once; the other pages begin with both
// disabled.
BOOL CKT204PageCableGuide::OnSetActive() {
    SetButton(WIZBTN_FINISH, false, false);
    SetButton(WIZBTN_BACK, false, false);
    SetButton(WIZBTN_NEXT, true, true);
    SetButton(WIZBTN_CANCEL, true, true);
    return TRUE;
}

// ---------------------------------------------------------------- search

CKT204PageSearchInfo::CKT204PageSearchInfo(CKT204PropertySheet& sheet) : CKT204Page(sheet, IDD_PAGE_SEARCH) {}

BOOL CKT204PageSearchInfo::OnInitDialog() {
    SetItemTextRes(IDC_PAGE_TITLE, IDS_SEARCH_PAGE_TITLE);
    SetItemTextRes(IDC_SEARCH_NOTE, IDS_SEARCH_PAGE_NOTE);
    HWND list = Item(IDC_SEARCH_LIST);
    if (list) {
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
        SearchColumn columns[4];
        // The frame pointer may be null; the columns are then chosen without a program language.
        std::wstring lng = m_sheet.m_pFrame ? m_sheet.m_pFrame->WizardSettings().m_strProgramLng : std::wstring();
        SearchColumns(m_sheet.Mode(), lng, columns);
        for (int i = 0; i < 4; ++i) {
            // The column structure takes a writable pointer, hence a local string that lives until
            // the column is inserted.
            std::wstring header = base::LoadText(columns[i].textId);
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = header.data();
            column.cx = columns[i].width;
            column.iSubItem = i;
            ListView_InsertColumn(list, i, &column);
        }
    }
    return TRUE;
}

// Replaces the whole list, so empty rows leave it empty. Rows are inserted at 0, 1, 2 and so on,
// in the order given.
void CKT204PageSearchInfo::SetRows(const std::vector<std::vector<std::wstring>>& rows) {
    HWND list = Item(IDC_SEARCH_LIST);
    if (!list) return;
    ListView_DeleteAllItems(list);
    int index = 0;
    for (const auto& row : rows) {
        std::vector<std::wstring> texts = row;
        // Exactly four texts are read below: a shorter row gets blank cells and a longer one is
        // cut. Working on a copy leaves the caller's rows alone and gives the list view the
        // writable buffers it asks for.
        texts.resize(4);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = texts[0].data();
        // The control reports the row it really used, and the other columns must go to that row; a
        // sorting list may place it elsewhere than index.
        int at = ListView_InsertItem(list, &item);
        for (int column = 1; column < 4; ++column) ListView_SetItemText(list, at, column, texts[column].data());
        ++index;
    }
}

// The zero-based row of the first selected entry, or -1 without a selection or without a list.
// Searching from -1 includes row 0.
int CKT204PageSearchInfo::Selected() const {
    HWND list = Item(IDC_SEARCH_LIST);
    return list ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1;
}

BOOL CKT204PageSearchInfo::OnSetActive() {
    SetButton(WIZBTN_FINISH, false, false);
    // All pages share one Finish button and its text can be changed through the view, so a new
    // search puts the standard text back.
    if (HWND sheet = Sheet()) SetDlgItemTextW(sheet, WIZBTN_FINISH, base::LoadText(IDS_BTN_FINISH).c_str());
    SetButton(WIZBTN_BACK, true, false);
    SetButton(WIZBTN_NEXT, true, false);
    SetButton(WIZBTN_CANCEL, true, false);
    ShowItem(IDC_SEARCH_LIST, false);
    ShowItem(IDC_SEARCH_NOTE, false);
    SetItemTextRes(IDC_PAGE_GUIDE, IDS_SEARCH_WAIT_GUIDE);
    ShowItem(IDC_PAGE_GUIDE, true);
    ShowItem(IDC_SEARCH_PICTURE, true);
    ShowItem(IDC_SEARCH_LINK, false);
    // Started last, so that the waiting view set above cannot overwrite anything the task shows.
    m_sheet.StartTask(TASK_SEARCH_PRINTERS);
    return TRUE;
}

// A missing selection is passed on as -1, so SearchPageNext has to deal with it.
LRESULT CKT204PageSearchInfo::OnWizardNext() { return SearchPageNext(m_sheet, Selected()); }

BOOL CKT204PageSearchInfo::OnQueryCancel() {
    SearchPageCancel(m_sheet);
    return TRUE;
}

// ---------------------------------------------------------------- update and reinstall

BOOL CKT204PageChoice::OnInitDialog() {
    SetItemTextRes(IDC_PAGE_TITLE, IDS_UPD_PAGE_TITLE);
    SetItemTextRes(IDC_RADIO_RESTART_NOW, IDS_RADIO_RESTART_NOW);
    SetItemTextRes(IDC_RADIO_RESTART_LATER, IDS_RADIO_RESTART_LATER);
    SetItemTextRes(IDC_RADIO_CANCEL_INSTALL, IDS_RADIO_CANCEL_INSTALL);
    return TRUE;
}

void CKT204PageChoice::ActivateCommon() {
    // A new visit shows no choice until its task shows them again: Finish
    // reads the radio buttons only then.
    m_bChoiceShown = 0;
    SetButton(WIZBTN_FINISH, false, false);
    SetButton(WIZBTN_BACK, true, false);
    SetButton(WIZBTN_NEXT, true, false);
    SetButton(WIZBTN_CANCEL, true, false);
    // CheckRadioButton clears the whole id range before it checks one button, so the three ids
    // must be consecutive, with restart now lowest and cancel highest. A choice left from an
    // earlier visit is dropped, and restart now is the preset answer.
    CheckRadioButton(m_hWnd, IDC_RADIO_RESTART_NOW, IDC_RADIO_CANCEL_INSTALL, IDC_RADIO_RESTART_NOW);
    for (int id : {IDC_RADIO_RESTART_NOW, IDC_RADIO_RESTART_LATER, IDC_RADIO_CANCEL_INSTALL}) ShowItem(id, false);
    EnableItem(IDC_RADIO_RESTART_LATER, false);
    EnableItem(IDC_RADIO_CANCEL_INSTALL, false);
    for (int id : {IDC_PIC_SUCCESS, IDC_PIC_FAILURE, IDC_PIC_UPDATE}) ShowItem(id, false);
    ShowItem(IDC_PIC_DOWNLOAD, true);
    ShowItem(IDC_PAGE_GUIDE, false);
}

// Undoes the hiding and disabling of ActivateCommon. The flag goes with it: without it
// OnWizardFinish would ignore the buttons the user sees.
void CKT204PageChoice::ShowChoices() {
    for (int id : {IDC_RADIO_RESTART_NOW, IDC_RADIO_RESTART_LATER, IDC_RADIO_CANCEL_INSTALL}) {
        ShowItem(id, true);
        EnableItem(id, true);
    }
    m_bChoiceShown = 1;
}

LRESULT CKT204PageChoice::OnWizardNext() {
    // 7 has to be tested first: it would also pass the non-zero test below, which closes the sheet
    // instead of going to the manual installation.
    if (m_sheet.m_nFailureGuide == 7) return IDD_PAGE_DRIVER_INSTALL;
    if (m_sheet.m_nFailureGuide != 0) {
        m_sheet.OpenFailureGuide();
        m_sheet.EndSheet(1);
        return -1;  // the sheet is closing: no further page starts its task
    }
    return 0;
}

// If no choices were shown, m_nEndAction keeps the value it had. Otherwise the checked button
// decides it; restart later, for example, stores END_EXIT.
BOOL CKT204PageChoice::OnWizardFinish() {
    if (ChoicesShown()) {
        bool now = IsDlgButtonChecked(m_hWnd, IDC_RADIO_RESTART_NOW) == BST_CHECKED;
        bool later = IsDlgButtonChecked(m_hWnd, IDC_RADIO_RESTART_LATER) == BST_CHECKED;
        bool cancel = IsDlgButtonChecked(m_hWnd, IDC_RADIO_CANCEL_INSTALL) == BST_CHECKED;
        // Nothing is stored in this case, and FALSE refuses the Finish so that the user can still
        // choose.
        if (!now && !later && !cancel) {
            m_sheet.View().Message(base::LoadText(IDS_SELECT_PLEASE), MB_OK);
            return FALSE;
        }
        if (now) m_sheet.m_nEndAction = END_RESTART;
        if (later) m_sheet.m_nEndAction = END_EXIT;
        if (cancel) m_sheet.m_nEndAction = END_CANCEL_INSTALL;
    }
    return TRUE;
}

CKT204PageDriverUpdate::CKT204PageDriverUpdate(CKT204PropertySheet& sheet)
    : CKT204PageChoice(sheet, IDD_PAGE_DRIVER_UPDATE) {}

BOOL CKT204PageDriverUpdate::OnSetActive() {
    m_nState = 0;
    ActivateCommon();
    // The scan-driver offer is for this visit only: a later visit (a
    // reinstallation after the search again) updates the printer driver.
    bool scan = m_bScanDriver != 0;
    // Cleared only after it has been read: a flag of 1 starts TASK_INSTALL_SCAN_DRIVER now, and
    // the next visit starts TASK_UPDATE_DRIVER unless the flag is set again.
    m_bScanDriver = 0;
    m_sheet.StartTask(scan ? TASK_INSTALL_SCAN_DRIVER : TASK_UPDATE_DRIVER);
    return TRUE;
}

CKT204PageReinstall::CKT204PageReinstall(CKT204PropertySheet& sheet) : CKT204PageChoice(sheet, IDD_PAGE_REINSTALL) {}

BOOL CKT204PageReinstall::OnSetActive() {
    ActivateCommon();
    // The mode picks which interrupted installation goes on. In any other mode no task starts and
    // the buttons stay as ActivateCommon left them.
    if (m_sheet.Mode() == WIZARD_RESUME_SCAN_INSTALL)
        m_sheet.StartTask(TASK_RESUME_SCAN_INSTALL);
    else if (m_sheet.Mode() == WIZARD_RESUME_DRIVER_INSTALL)
        m_sheet.StartTask(TASK_RESUME_DRIVER_INSTALL);
    return TRUE;
}

// ---------------------------------------------------------------- diagnosis

CKT204PageDiagnosis::CKT204PageDiagnosis(CKT204PropertySheet& sheet) : CKT204Page(sheet, IDD_PAGE_DIAGNOSIS) {}

BOOL CKT204PageDiagnosis::OnInitDialog() {
    SetItemTextRes(IDC_PAGE_TITLE, IDS_DIAG_PAGE_TITLE);
    // Control ids and text ids must both be consecutive and in the same step order, because i is
    // added to each: 0 is the connection step, 5 the sixth and last. A step added to one range
    // only would shift the labels.
    for (int i = 0; i < 6; ++i) SetItemTextRes(IDC_STEP_TEXT_CONNECTION + i, IDS_STEP_CONNECTION + i);
    return TRUE;
}

BOOL CKT204PageDiagnosis::OnSetActive() {
    SetButton(WIZBTN_FINISH, false, false);
    SetButton(WIZBTN_BACK, true, false);
    SetButton(WIZBTN_NEXT, true, false);
    SetButton(WIZBTN_CANCEL, true, false);
    for (int id = IDC_STEP_TEXT_CONNECTION; id <= IDC_STEP_TEXT_TEST_PRINT; ++id) ShowItem(id, true);
    // Marks left by an earlier diagnosis must not show beside steps that have not run yet in this
    // one.
    for (int id = IDC_STEP_MARK_CONNECTION; id <= IDC_STEP_MARK_TEST_PRINT; ++id) ShowItem(id, false);
    ShowItem(IDC_PIC_DIAGNOSING, true);
    for (int id : {IDC_PIC_SUCCESS, IDC_PIC_FAILURE, IDC_PAGE_GUIDE}) ShowItem(id, false);
    const CPrinterInfo& printer = m_sheet.m_printer;
    bool network = printer.m_nNetworkKind == NETKIND_NETWORK || printer.m_nNetworkKind == NETKIND_MONITORED;
    // The port step is greyed for a network or monitored printer, unless m_bForceLocal is set.
    // NETKIND_NETWORK with m_bForceLocal 0 disables it; with 1 it stays enabled. It is worked out
    // on each visit, as the sheet's printer may have changed.
    EnableItem(IDC_STEP_TEXT_PORT, !(printer.m_bForceLocal == 0 && network));
    m_sheet.StartTask(TASK_DIAGNOSE);
    return TRUE;
}

LRESULT CKT204PageDiagnosis::OnWizardNext() {
    // Tested before the failure guide: while the flag is 0, Next names this same page again and
    // neither opens a guide nor closes the sheet.
    if (m_sheet.m_bConnectRetry == 0) return IDD_PAGE_DIAGNOSIS;
    if (m_sheet.m_nFailureGuide != 0) {
        m_sheet.OpenFailureGuide();
        m_sheet.EndSheet(1);
        return -1;  // the sheet is closing: no further page starts its task
    }
    return 0;
}

LRESULT CKT204PageDiagnosis::OnWizardBack() {
    // Back to 1, so that a 0 from this diagnosis does not steer a later Next. The search page is
    // named outright because the page before this one in the sheet is the driver update.
    m_sheet.m_bConnectRetry = 1;
    return IDD_PAGE_SEARCH;
}

// ---------------------------------------------------------------- driver install

CKT204PageDriverInstall::CKT204PageDriverInstall(CKT204PropertySheet& sheet)
    : CKT204Page(sheet, IDD_PAGE_DRIVER_INSTALL) {}

BOOL CKT204PageDriverInstall::OnInitDialog() {
    SetItemTextRes(IDC_BTN_FAILURE_GUIDE, IDS_GUIDE_BTN_FAILURE);
    return TRUE;
}

// Back is hidden here, not just disabled, and the guide button stays out of sight until it is
// shown again.
BOOL CKT204PageDriverInstall::OnSetActive() {
    SetButton(WIZBTN_FINISH, false, false);
    SetButton(WIZBTN_BACK, false, false);
    SetButton(WIZBTN_NEXT, true, false);
    SetButton(WIZBTN_CANCEL, true, false);
    for (int id : {IDC_PIC_SUCCESS, IDC_PIC_DOWNLOAD, IDC_PIC_FAILURE, IDC_BTN_FAILURE_GUIDE, IDC_PAGE_GUIDE})
        ShowItem(id, false);
    m_sheet.StartTask(TASK_MANUAL_INSTALL);
    return TRUE;
}

LRESULT CKT204PageDriverInstall::OnWizardNext() { return DriverInstallPageNext(m_sheet); }

INT_PTR CKT204PageDriverInstall::PageProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The trouble-guide button explains the manual installation.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDC_BTN_FAILURE_GUIDE && HIWORD(wParam) == BN_CLICKED) {
        // Unlike Next on the choice and diagnosis pages, this opens the guide and leaves the sheet
        // running, so the user can read it beside the wizard.
        m_sheet.OpenFailureGuide();
        return TRUE;
    }
    return CKT204Page::PageProc(msg, wParam, lParam);
}
