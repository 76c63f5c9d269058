/*
 * Shows the program's main window as one dialog that holds the controls of all its pages; ShowPage
 * places them and shows those of the current page. OnInitDialog sets up buttons, texts, log list
 * and tip once, DialogProc sends control clicks to OnCommand, and changed options go straight into
 * the frame's settings, which SaveSettingsNow writes to the registry. Jobs and closing are posted
 * to the frame, because they can destroy this dialog. The object deletes itself after its window
 * has gone, but not while one of its own commands still runs.
 */
#include "MainDialog.h"

#include <commctrl.h>
#include <windowsx.h>

#include <vector>

#include "KT204Frame.h"
#include "Messages.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "controls/LinkOpener.h"
#include "core/DiagnosisLog.h"
#include "core/RegistryStore.h"
#include "lang/resource.h"

namespace {

constexpr int kDialogWidth = 570;
constexpr int kDialogHeight = 300;
// The user log list: the date column, the text column, and what a column
// needs beside its text (the margins the list view draws).
constexpr int kDateColumnWidth = 60;
constexpr int kTextColumnWidth = 250;
constexpr int kColumnPadding = 14;
const COLORREF kShapeKey = RGB(0, 255, 0);
const COLORREF kSideTransparent = RGB(148, 180, 253);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

constexpr int kSideButtonWidth = 170;
constexpr int kSideButtonHeight = 51;

const int kPages[] = {PAGE_MAIN, PAGE_UPDATE, PAGE_SETTINGS, PAGE_USER_LOG, PAGE_PROGRAM_INFO};

UINT BackgroundOf(int page) {
    switch (page) {
    case PAGE_UPDATE: return IDB_PAGE_UPDATE;
    case PAGE_SETTINGS: return IDB_PAGE_SETTINGS;
    case PAGE_USER_LOG: return IDB_PAGE_USER_LOG;
    case PAGE_PROGRAM_INFO: return IDB_PAGE_PROGRAM_INFO;
    default: return IDB_PAGE_MAIN;
    }
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

CMainDialog::CMainDialog(CKT204Frame& frame, int page, POINT cursor, const std::wstring& language)
    : CSkinDialog(cursor.x, cursor.y, IDD_MAIN_DIALOG, nullptr),
      m_frame(frame),
      m_strLanguage(language),
      m_nPage(page) {}

// The returned object belongs to itself: OnFinalDestroy deletes it after the window has gone and
// first tells the frame, so a caller must not delete it or keep the pointer beyond that. Null when
// the window could not be created.
CMainDialog* CMainDialog::Open(CKT204Frame& frame, int page, POINT cursor, const std::wstring& language) {
    auto* dialog = new CMainDialog(frame, page, cursor, language);
    // The parent is the desktop: the dialog centres on the screen.
    dialog->m_hParentWnd = GetDesktopWindow();
    if (!dialog->Create()) {
        delete dialog;
        return nullptr;
    }
    ShowWindow(dialog->Handle(), SW_SHOWNORMAL);
    return dialog;
}

// A missing control is passed over. A negative width or height keeps the size the control has, and
// only the position changes.
void CMainDialog::Place(int id, int x, int y, int cx, int cy) {
    HWND item = Item(id);
    if (!item) return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (cx < 0 || cy < 0) flags |= SWP_NOSIZE;
    SetWindowPos(item, nullptr, x, y, cx, cy, flags);
}

void CMainDialog::ShowItem(int id, bool show) {
    if (HWND item = Item(id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

BOOL CMainDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    bool korean = IsKoreanLayout();

    // The window at the centre of the screen in its laid-out size.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // On a work area of 1920 by 1040 starting at 0,0 the left edge is (1920 - 570) / 2 = 675 and
    // the top (1040 - 300) / 2 = 370.
    SetWindowPos(m_hWnd, nullptr, work.left + ((work.right - work.left) - kDialogWidth) / 2,
                 work.top + ((work.bottom - work.top) - kDialogHeight) / 2, kDialogWidth, kDialogHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    // Every picture button, with the hand cursor over it.
    const int pictureButtons[] = {IDC_MAIN_SPARE_BUTTON,      IDC_MAIN_COPY_KEY,      IDC_MAIN_CLEAR_LOG,
                                  IDC_MAIN_ERROR_REPORT,      IDC_MAIN_HOME_PAGE,     IDC_MAIN_PROGRAM_UPDATE,
                                  IDC_MAIN_DRIVER_UPDATE,     IDC_MAIN_DEFAULTS,      IDC_MAIN_SIDE_DIAGNOSIS,
                                  IDC_MAIN_SIDE_UPDATE,       IDC_MAIN_SIDE_SETTINGS, IDC_MAIN_SIDE_USER_LOG,
                                  IDC_MAIN_SIDE_PROGRAM_INFO, IDC_MAIN_CLOSE,         IDC_MAIN_LOGO};
    for (int id : pictureButtons) {
        CPictureButton& button = Button(id);
        button.SubclassDlgItem(m_hWnd, id);
        button.SetCursorRes(IDCUR_HAND, false);
    }

    // Side buttons: the mouse-over picture "in", the normal one "out".
    for (int i = 0; i < 5; ++i) {
        int id = IDC_MAIN_SIDE_DIAGNOSIS + i;
        Button(id).SetPictures(IDB_SIDE_DIAGNOSIS_HOT + 2 * i, kSideTransparent, IDB_SIDE_DIAGNOSIS + 2 * i,
                               kSideTransparent);
        if (korean)
            Place(id, 14, 76 + 42 * i, kSideButtonWidth, kSideButtonHeight);
        else
            Place(id, 5, 32 + 51 * i, kSideButtonWidth, kSideButtonHeight);
    }
    Button(IDC_MAIN_CLOSE).SetPictures(IDB_MAIN_CLOSE, kSideTransparent);
    Place(IDC_MAIN_CLOSE, 540, 7, 18, 18);
    Button(IDC_MAIN_CLOSE).SetTooltip(IDS_TIP_CLOSE);

    // The pictures of the page buttons do not change with the page.
    Button(IDC_MAIN_DRIVER_UPDATE).SetPictures(IDB_BTN_DRIVER_UPDATE, kWhite);
    Button(IDC_MAIN_PROGRAM_UPDATE).SetPictures(IDB_BTN_PROGRAM_UPDATE, kWhite);
    Button(IDC_MAIN_DEFAULTS).SetPictures(IDB_BTN_DEFAULTS, kWhite);
    Button(IDC_MAIN_CLEAR_LOG).SetPictures(IDB_BTN_CLEAR_LOG, kWhite);
    Button(IDC_MAIN_COPY_KEY).SetPictures(IDB_BTN_COPY, kWhite);
    Button(IDC_MAIN_HOME_PAGE).SetPictures(IDB_BTN_HOME_PAGE, kBlack);
    Button(IDC_MAIN_ERROR_REPORT).SetPictures(IDB_BTN_ERROR_REPORT, kBlack);
    if (korean) {
        Button(IDC_MAIN_HOME_PAGE).SetTooltip(IDS_URL_SUPPORT_HOME);
        Button(IDC_MAIN_ERROR_REPORT).SetTooltip(IDS_URL_ERROR_REPORT);
    }

    // Texts of the pages, from the language module.
    SetItemText(IDC_MAIN_UPDATE_DRIVER_TEXT, base::LoadText(IDS_MAIN_DRIVER_UPDATE_TEXT).c_str());
    SetItemText(IDC_MAIN_UPDATE_PROGRAM_TEXT, base::LoadText(IDS_MAIN_PROGRAM_UPDATE_TEXT).c_str());
    SetItemText(IDC_MAIN_AUTOSTART_TEXT, base::LoadText(IDS_MAIN_AUTOSTART_TEXT).c_str());
    SetItemText(IDC_MAIN_KEEP_LOG_TEXT, base::LoadText(IDS_MAIN_KEEP_LOG_TEXT).c_str());
    SetItemText(IDC_MAIN_AUTOSTART, base::LoadText(IDS_MAIN_AUTOSTART_CHECK).c_str());
    SetItemText(IDC_MAIN_KEEP_LOG, base::LoadText(IDS_MAIN_KEEP_LOG_CHECK).c_str());
    std::wstring product = base::LoadText(IDS_MAIN_PRODUCT_LABEL);
    SetItemText(IDC_MAIN_PRODUCT_NAME, (korean ? product : L"Varnelo " + product).c_str());
    SetItemText(IDC_MAIN_VERSION,
                base::Format(base::LoadText(IDS_MAIN_VERSION_FMT).c_str(), KT204_PROGRAM_VERSION).c_str());

    // The user log list's columns.
    HWND list = Item(IDC_MAIN_LOG_LIST);
    std::wstring dateColumn = base::LoadText(IDS_LOG_COL_DATE), textColumn = base::LoadText(IDS_LOG_COL_TEXT);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    // The two columns share 310 pixels, 60 for the date; the date column is
    // widened (and the text column narrowed by as much) where the list's font
    // needs more for a whole date such as "2026/12/31".
    int dateWidth =
        static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"0000/00/00"))) +
        kColumnPadding;
    // The date width does not go below 60. If the sample date measures 58 pixels, 58 + 14 = 72 is
    // used and the text column gets 60 + 250 - 72 = 238, so the sum stays 310.
    if (dateWidth < kDateColumnWidth) dateWidth = kDateColumnWidth;
    column.cx = dateWidth;
    column.pszText = dateColumn.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = kDateColumnWidth + kTextColumnWidth - dateWidth;
    column.pszText = textColumn.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));

    MakeLogTip();
    ShowPage();

    // A caption-less window with a system menu and no maximize command.
    SetWindowTextW(m_hWnd, base::LoadText(IDS_PRODUCT_NAME).c_str());
    LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    style = (style & ~static_cast<LONG_PTR>(WS_MAXIMIZE | WS_MAXIMIZEBOX)) | WS_SYSMENU;
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, style);
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon ? m_hSmallIcon : m_hIcon));
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);

    Button(IDC_MAIN_LOGO).SetPictures(IDB_BTN_LOGO, RGB(255, 0, 0));
    if (korean)
        Place(IDC_MAIN_LOGO, 10, 10, 106, 36);
    else
        Place(IDC_MAIN_LOGO, 7, 5, 60, 21);
    ShowItem(IDC_MAIN_LOGO, true);
    Button(IDC_MAIN_LOGO).SetTooltip(IDS_URL_MAKER_HOME);
    return TRUE;
}

// Runs for the hidden pages as well as the shown one: with current false it hides that page's
// controls. Values for the settings and log pages are fetched only when the page is current.
// PAGE_MAIN has no case, as nothing here belongs to it alone.
void CMainDialog::PlaceControls(int page, bool current) {
    bool korean = IsKoreanLayout();
    // Moves a control sideways and keeps the row it already has. The screen rectangle is turned
    // into client coordinates because Place works in those; as the top is unchanged, repeated
    // calls do not shift the control.
    auto keepRow = [this](int id, int x) {
        RECT rc;
        HWND item = Item(id);
        if (!item || !GetWindowRect(item, &rc)) return;
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        Place(id, x, rc.top);
    };
    switch (page) {
    case PAGE_UPDATE: {
        // Each text stands 200 pixels left of its button and 30 above it, the second pair 70 below
        // the first. In the Korean layout: text at 230,135, button at 430,165, then text at
        // 230,205 and button at 430,235.
        int x = korean ? 430 : 410, y = korean ? 135 : 130;
        Place(IDC_MAIN_UPDATE_DRIVER_TEXT, x - 200, y);
        Place(IDC_MAIN_DRIVER_UPDATE, x, y + 30, 98, 22);
        Place(IDC_MAIN_UPDATE_PROGRAM_TEXT, x - 200, y + 70);
        Place(IDC_MAIN_PROGRAM_UPDATE, x, y + 100, 98, 22);
        for (int id : {IDC_MAIN_UPDATE_DRIVER_TEXT, IDC_MAIN_DRIVER_UPDATE, IDC_MAIN_UPDATE_PROGRAM_TEXT,
                       IDC_MAIN_PROGRAM_UPDATE})
            ShowItem(id, current);
        if (!current) {
            ShowItem(IDC_MAIN_SPARE_BUTTON, false);
            ShowItem(IDC_MAIN_SPARE_LABEL, false);
        }
        break;
    }
    case PAGE_SETTINGS:
        // Both texts start inside the page's card, right of the side
        // buttons (further left the first pair sat on them, and the texts on
        // the card's edge); the first check box lines up with the second.
        keepRow(IDC_MAIN_AUTOSTART, 230);
        keepRow(IDC_MAIN_AUTOSTART_TEXT, 215);
        if (korean)
            keepRow(IDC_MAIN_KEEP_LOG, 230);
        else if (m_strLanguage == L"ENG")
            keepRow(IDC_MAIN_KEEP_LOG, 215);
        keepRow(IDC_MAIN_KEEP_LOG_TEXT, 215);
        Place(IDC_MAIN_DEFAULTS, 430, 250, 98, 22);
        for (int id : {IDC_MAIN_AUTOSTART_TEXT, IDC_MAIN_AUTOSTART, IDC_MAIN_KEEP_LOG_TEXT, IDC_MAIN_KEEP_LOG,
                       IDC_MAIN_DEFAULTS})
            ShowItem(id, current);
        // A setting other than 0 counts as on. Only the fields are set here; ShowPage ends with
        // WriteChecks, which brings them into the check boxes.
        if (current) {
            m_bAutoExec = m_frame.Settings().m_nProgramAutoExec ? 1 : 0;
            m_bKeepLog = m_frame.Settings().m_nUserLogSave ? 1 : 0;
        }
        break;
    case PAGE_USER_LOG:
        Place(IDC_MAIN_CLEAR_LOG, korean ? 430 : 410, 250, 98, 22);
        Place(IDC_MAIN_COPY_KEY, korean ? 260 : 240, 250, 98, 22);
        Place(IDC_MAIN_LOG_LIST, korean ? 230 : 210, 125, 323, 112);
        for (int id : {IDC_MAIN_LOG_LIST, IDC_MAIN_CLEAR_LOG, IDC_MAIN_COPY_KEY}) ShowItem(id, current);
        if (current) LoadUserLog();
        break;
    case PAGE_PROGRAM_INFO:
        if (korean) {
            Place(IDC_MAIN_PRODUCT_NAME, 221, 120);
            Place(IDC_MAIN_VERSION, 221, 135);
            Place(IDC_MAIN_HOME_PAGE, 210, 257, 155, 22);
            Place(IDC_MAIN_ERROR_REPORT, 380, 257, 155, 22);
        } else {
            Place(IDC_MAIN_PRODUCT_NAME, 320, 127);
            Place(IDC_MAIN_VERSION, 320, 142);
            Place(IDC_MAIN_HOME_PAGE, 250, 270, 129, 19);
            Place(IDC_MAIN_ERROR_REPORT, 400, 270, 111, 19);
        }
        for (int id : {IDC_MAIN_PRODUCT_NAME, IDC_MAIN_VERSION, IDC_MAIN_HOME_PAGE, IDC_MAIN_ERROR_REPORT})
            ShowItem(id, current);
        break;
    default: break;
    }
}

// Goes through all pages, so that the controls of the page left behind are hidden in the same
// pass. The checks are written last because PlaceControls may just have read them from the
// settings.
void CMainDialog::ShowPage() {
    for (int page : kPages) {
        bool current = page == m_nPage;
        PlaceControls(page, current);
        if (current) SetBackground(base::LoadBitmapRes(BackgroundOf(page)), kShapeKey);
    }
    WriteChecks();
}

void CMainDialog::SelectPage(int page) {
    if (page == m_nPage) return;
    m_nPage = page;
    ShowPage();
}

// BM_SETCHECK does not send BN_CLICKED, so setting the boxes does not come back through OnCommand
// and change the settings.
void CMainDialog::WriteChecks() {
    SendMessageW(Item(IDC_MAIN_AUTOSTART), BM_SETCHECK, m_bAutoExec ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(Item(IDC_MAIN_KEEP_LOG), BM_SETCHECK, m_bKeepLog ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The two vectors are read as pairs, one pair per row. m_nLogEntries counts the rows that are
// really in the list, and ClearUserLog does nothing when it is 0.
void CMainDialog::LoadUserLog() {
    HWND list = Item(IDC_MAIN_LOG_LIST);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    std::vector<std::wstring> dates, texts;
    CLogFile::ReadAll(m_frame.Settings().m_strLogFilePath, dates, texts);
    for (size_t i = 0; i < dates.size(); ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = dates[i].data();
        // The list returns the row it gave the item, which is then used for the second column;
        // with -1 the entry is left out instead of its text being written to a wrong row.
        int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0) continue;
        item.iItem = row;
        item.iSubItem = 1;
        item.pszText = texts[i].data();
        SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    }
    m_nLogEntries = static_cast<size_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

namespace {
const wchar_t kDialogObjectProp[] = L"KT204.MainDialog";
constexpr int kTipWidth = 320;
}  // namespace

// The tip's text is not stored in the control: LPSTR_TEXTCALLBACKW makes it ask the dialog with
// TTN_GETDISPINFOW, which DialogProc answers from m_nTipRow. If the list or the tip is missing,
// the list is not subclassed and works without tips.
void CMainDialog::MakeLogTip() {
    HWND list = Item(IDC_MAIN_LOG_LIST);
    if (!list) return;
    m_hLogTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr,
                                nullptr);
    if (!m_hLogTip) return;
    TTTOOLINFOW tool = {};
    // The size of the structure without its last field, which older common controls accept as
    // well; with a size the control does not know, TTM_ADDTOOLW fails.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(m_hLogTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Long entries wrap onto several lines.
    SendMessageW(m_hLogTip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
    // The list hands its mouse messages to the tip and says when the pointer
    // moves onto another row.
    SetPropW(list, kDialogObjectProp, this);
    m_pfnLogListProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMainDialog::LogListProc)));
}

// The dialog is found through the window property, since a window procedure has no object.
// WM_NCDESTROY is the list's last message: procedure, property and field are put back there, and
// previous was copied beforehand so that the message still gets to the list.
LRESULT CALLBACK CMainDialog::LogListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CMainDialog*>(GetPropW(hwnd, kDialogObjectProp));
    if (!self || !self->m_pfnLogListProc) return DefWindowProcW(hwnd, msg, wParam, lParam);
    WNDPROC previous = self->m_pfnLogListProc;
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) self->OnLogListMouse(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(hwnd, kDialogObjectProp);
        self->m_pfnLogListProc = nullptr;
    }
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

void CMainDialog::OnLogListMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_hLogTip) return;
    HWND list = Item(IDC_MAIN_LOG_LIST);
    if (msg == WM_MOUSEMOVE) {
        // Either column of the row (a plain hit test finds the first only).
        LVHITTESTINFO hit = {};
        hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // -1 stands for no row, for example below the last entry; the tip is then switched off.
        int row = (hit.flags & LVHT_ONITEM) ? hit.iItem : -1;
        if (row != m_nTipRow) {
            // Another row (or none): the tip goes and comes back with its text.
            m_nTipRow = row;
            // Without the pop a tip already up would keep the old row's text, since the whole list
            // is one tool to it and moving between rows does not count as leaving. From row 3 to
            // row 4: the tip goes, stays active, and the next hover asks for the text of row 4.
            SendMessageW(m_hLogTip, TTM_POP, 0, 0);
            SendMessageW(m_hLogTip, TTM_ACTIVATE, row >= 0, 0);
        }
    }
    // The tip sees the mouse through relayed messages and needs a whole MSG, which a window
    // procedure does not get, so it is put together from the parameters. GetMessagePos gives the
    // screen position, and the GET_ macros keep its sign for monitors left of or above the main
    // one.
    MSG relayed = {};
    relayed.hwnd = list;
    relayed.message = msg;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    relayed.time = GetMessageTime();
    DWORD pos = GetMessagePos();
    relayed.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    SendMessageW(m_hLogTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void CMainDialog::CopyUserKey() {
    if (!OpenClipboard(m_hWnd)) return;
    EmptyClipboard();
    const std::wstring& key = m_frame.Settings().m_strUserKey;
    // Plain text in the ANSI code page, with its terminating zero.
    std::string text = base::ToCodePage(key, CP_ACP);
    // The clipboard needs movable memory. After a successful SetClipboardData it belongs to the
    // system and must not be freed here; if locking or handing over fails, it is still ours and is
    // freed.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1)) {
        if (void* bytes = GlobalLock(memory)) {
            memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// Posted, not sent: the dialog's handler returns before the frame acts, which matters because the
// frame may destroy the dialog.
void CMainDialog::PostToFrame(UINT msg, WPARAM wParam, LPARAM lParam) {
    PostMessageW(m_frame.Handle(), msg, wParam, lParam);
}

void CMainDialog::SaveSettingsNow() { SaveSettings(m_frame.Settings(), CRegistryStore()); }

// Does not write the registry, unlike the close button. Changes made on the settings page are
// already in the frame's settings and are written with the next SaveSettings.
void CMainDialog::OnCancel() { PostToFrame(WM_KT204_CLOSEMAIN, 0, 1); }

void CMainDialog::OnCommand(int id, HWND) {
    switch (id) {
    case IDC_MAIN_SIDE_DIAGNOSIS:
        SaveSettingsNow();
        m_nPage = PAGE_MAIN;
        ShowPage();
        // The job closes this dialog first; it runs from the frame, not from
        // inside this dialog's own command.
        PostToFrame(WM_COMMAND, ID_TRAY_DIAGNOSIS, 0);
        break;
    case IDC_MAIN_SIDE_UPDATE: SelectPage(PAGE_UPDATE); break;
    case IDC_MAIN_SIDE_SETTINGS: SelectPage(PAGE_SETTINGS); break;
    case IDC_MAIN_SIDE_USER_LOG: SelectPage(PAGE_USER_LOG); break;
    case IDC_MAIN_SIDE_PROGRAM_INFO: SelectPage(PAGE_PROGRAM_INFO); break;
    case IDC_MAIN_CLOSE:
        SaveSettingsNow();
        PostToFrame(WM_KT204_CLOSEMAIN, 0, 1);
        break;
    // Autostart off, user log on. This changes the frame's settings in memory and the boxes; the
    // registry follows when the settings are next saved.
    case IDC_MAIN_DEFAULTS:
        m_bAutoExec = 0;
        m_bKeepLog = 1;
        m_frame.Settings().m_nProgramAutoExec = 0;
        m_frame.Settings().m_nUserLogSave = 1;
        WriteChecks();
        break;
    case IDC_MAIN_DRIVER_UPDATE:
        SaveSettingsNow();
        PostToFrame(WM_COMMAND, ID_TRAY_DRIVER_UPDATE, 0);
        break;
    case IDC_MAIN_AUTOSTART:
        m_bAutoExec = Checked(Item(id)) ? 1 : 0;
        m_frame.Settings().m_nProgramAutoExec = static_cast<DWORD>(m_bAutoExec);
        break;
    case IDC_MAIN_KEEP_LOG:
        m_bKeepLog = Checked(Item(id)) ? 1 : 0;
        m_frame.Settings().m_nUserLogSave = static_cast<DWORD>(m_bKeepLog);
        break;
    case IDC_MAIN_PROGRAM_UPDATE:
        // The frame's program update job, run from the frame's own command.
        if (m_nPage != PAGE_PROGRAM_INFO) PostToFrame(WM_COMMAND, ID_TRAY_PROGRAM_UPDATE, 0);
        break;
    case IDC_MAIN_ERROR_REPORT: OpenLink(base::LoadText(IDS_URL_ERROR_REPORT), SW_SHOW); break;
    case IDC_MAIN_HOME_PAGE: OpenLink(base::LoadText(IDS_URL_SUPPORT_HOME), SW_SHOW); break;
    case IDC_MAIN_LOGO: OpenLink(base::LoadText(IDS_URL_MAKER_HOME), SW_SHOW); break;
    case IDC_MAIN_CLEAR_LOG:
        // The question runs its own message loop, in which the dialog can be closed. The object
        // still exists then, because DialogProc counts this command, but its window is gone, hence
        // the test of m_hWnd.
        if (m_frame.ClearUserLog(m_nLogEntries) && m_hWnd) {
            LoadUserLog();
            RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        break;
    case IDC_MAIN_COPY_KEY: CopyUserKey(); break;
    default: break;  // 1033 has no function
    }
}

INT_PTR CMainDialog::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = 0;
    if (msg == WM_NOTIFY && m_hLogTip && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == m_hLogTip &&
        reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
        // The whole entry of the row under the pointer: its date and its text.
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // A member, not a local string: the tip reads the text through the pointer after this
        // procedure has returned.
        m_strTip.clear();
        HWND list = Item(IDC_MAIN_LOG_LIST);
        if (m_nTipRow >= 0) {
            wchar_t date[64] = {}, text[1024] = {};
            LVITEMW item = {};
            item.iSubItem = 0;
            item.pszText = date;
            item.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(m_nTipRow), reinterpret_cast<LPARAM>(&item));
            item.iSubItem = 1;
            item.pszText = text;
            item.cchTextMax = 1024;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(m_nTipRow), reinterpret_cast<LPARAM>(&item));
            m_strTip = std::wstring(date) + L"  " + text;
        }
        info->lpszText = m_strTip.data();
        info->hinst = nullptr;
        return TRUE;
    }
    if (ReflectToControl(m_hWnd, msg, wParam, lParam, result)) return result;
    if (msg == WM_COMMAND && lParam != 0 && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDCANCEL &&
        LOWORD(wParam) != IDOK) {
        ++m_nCommandDepth;
        OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        // The window may have gone during OnCommand, for instance when a message loop inside it
        // ran the frame's close. OnFinalDestroy then only sets the flag, and the outermost command
        // deletes the object; after that no member may be touched, so TRUE is returned directly.
        if (--m_nCommandDepth == 0 && m_bDeletePending) delete this;
        return TRUE;
    }
    return CSkinDialog::DialogProc(msg, wParam, lParam);
}

void CMainDialog::OnFinalDestroy() {
    // The tip is owned by the dialog and has gone with it.
    m_hLogTip = nullptr;
    CSkinDialog::OnFinalDestroy();
    m_frame.OnMainDialogDestroyed(this);
    // Deleting here during a command would leave OnCommand and DialogProc working on a dead
    // object. At depth 0, the usual case when the frame destroys the window, the object is deleted
    // at once.
    if (m_nCommandDepth > 0)
        m_bDeletePending = true;
    else
        delete this;
}
