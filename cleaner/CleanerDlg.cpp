#include "CleanerDlg.h"

#include <commctrl.h>

#include <vector>

#include "CleanerLogic.h"
#include "CleanerResource.h"
#include "DriverRemoval.h"
#include "base/App.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"

namespace {

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return path;
}

// Shows a text at once, also when a removal runs on the window's own thread
// (when no worker could be made).
void PushText(HWND control, const std::wstring& text) {
    SetWindowTextW(control, text.c_str());
    UpdateWindow(control);
}

void PushPosition(HWND bar, int position) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    UpdateWindow(bar);
}

void PrepareBar(HWND bar) {
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(bar, PBM_SETSTEP, 1, 0);
}

// Runs steps 1 to 10 on a worker while this thread keeps its windows painted
// and answering and shows the worker's reports in the window's view; back
// when the removal has ended and each report is shown. Without a worker the
// steps run here. Step 6 runs in line.
void RunRemovalWhilePumping(const CCatalogEntry& entry, CPrinterCatalog& catalog, IRemovalView& window) {
    base::CUiQueue queue;
    CPostedRemovalView posted(queue.Target(), window);
    base::CWorkerThread worker;
    if (!worker.Start([&entry, &catalog, &posted] { RunRemovalSteps(entry, catalog, posted, INF_STEP_IN_LINE); })) {
        RunRemovalSteps(entry, catalog, window, INF_STEP_IN_LINE);
        return;
    }
    HANDLE thread = worker.Handle();
    // The queue's own wake-ups arrive among the window messages.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        if (!base::PumpWaitingMessages()) break;  // the program is asked to end: wait for the worker alone
    }
    worker.Join();
    queue.RunWaiting();
}

// The information text while no entry is shown.
std::wstring NoEntryInfo() { return base::Format(base::LoadText(IDS_CLEANER_INFO_FORMAT).c_str(), L" ", L" ", L" "); }

bool CatalogFileExists(const CPrinterCatalog& catalog) {
    DWORD attributes = GetFileAttributesW(catalog.m_strIniPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring FileVersionText(const std::wstring& path) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return L"";
    std::vector<BYTE> block(size, 0);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return L"";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return L"";
    return CleanerVersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

std::wstring CleanerCaption(const std::wstring& programPath) {
    std::wstring caption = base::LoadText(IDS_CLEANER_CAPTION);
    std::wstring version = FileVersionText(programPath);
    return version.empty() ? caption : caption + L" " + version;
}

// ---- CCleanerDlg --------------------------------------------------------------------

CCleanerDlg::CCleanerDlg(CPrinterCatalog& catalog, CCatalogEntry& entry, base::IUserPrompt& prompt)
    : base::CDialog(IDD_CLEANER_DIALOG), m_catalog(catalog), m_entry(entry), m_prompt(prompt) {}

CCleanerDlg::~CCleanerDlg() {
    // The window goes first and closes its queue, so a removal still running
    // reports to nobody; it is waited for, never cut off half way.
    Destroy();
    m_worker.Join();
    if (m_hIcon) DestroyIcon(m_hIcon);
    if (m_hSmallIcon) DestroyIcon(m_hSmallIcon);
}

void CCleanerDlg::ShowStatus(const std::wstring& text) {
    m_strStatus = text;
    PushText(Item(IDC_CLEANER_STATUS), m_strStatus);
}

void CCleanerDlg::ShowProgress(int position) {
    m_nProgress = position;
    PushPosition(m_progress, position);
}

BOOL CCleanerDlg::OnInitDialog() {
    m_hIcon = base::LoadIconRes(IDR_CLEANER_ICON, GetSystemMetrics(SM_CXICON));
    m_hSmallIcon = base::LoadIconRes(IDR_CLEANER_ICON, GetSystemMetrics(SM_CXSMICON));
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
    m_pQueue = std::make_unique<base::CUiQueue>();

    DetectOsFamily();
    InitCatalogPaths(m_catalog);
    LoadPrinterList(m_catalog.m_strIniPath, Item(IDC_CLEANER_LIST));
    // An empty list says why: there is no catalog beside the program.
    if (!CatalogFileExists(m_catalog)) ShowStatus(base::LoadText(IDS_CLEANER_NO_CATALOG_LIST));

    m_progress = Item(IDC_CLEANER_PROGRESS);
    ShowWindow(m_progress, SW_HIDE);
    EnableWindow(Item(IDC_CLEANER_START), FALSE);
    SetItemText(IDC_CLEANER_INFO, NoEntryInfo().c_str());
    SetWindowTextW(m_hWnd, CleanerCaption(ProgramPath()).c_str());
    return TRUE;
}

INT_PTR CCleanerDlg::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CLEANER_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
            OnSelChangeList();
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_CLEANER_START && HIWORD(wParam) == BN_CLICKED) {
            OnStart();
            return TRUE;
        }
        break;
    case WM_PAINT:
        if (IsIconic(m_hWnd)) {
            PaintMinimised();
            return TRUE;
        }
        break;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_DESTROY:
        // Nothing the worker posts from now on may reach this window.
        if (m_pQueue) m_pQueue->Close();
        break;
    }
    return base::CDialog::DialogProc(msg, wParam, lParam);
}

void CCleanerDlg::OnCancel() {
    // The exit button, Esc and the close box: refused while a removal runs,
    // as the exit button is off then.
    if (m_bRemoving) return;
    End(IDCANCEL);
}

void CCleanerDlg::PaintMinimised() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
}

void CCleanerDlg::OnSelChangeList() {
    if (m_bRemoving) return;  // the list is off; the running removal keeps its entry
    // Whatever the new selection turns out to be, the entry read before it is
    // no longer the one shown: Start must never act on it.
    m_entry = CCatalogEntry();
    m_bEntryValid = 0;
    EnableWindow(Item(IDC_CLEANER_START), FALSE);

    HWND list = Item(IDC_CLEANER_LIST);
    LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    LRESULT length = index == LB_ERR ? LB_ERR : SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) {
        SetItemText(IDC_CLEANER_INFO, NoEntryInfo().c_str());
        return;
    }
    std::vector<wchar_t> name(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name.data()));

    int valid = 0;
    if (!ReadCatalogEntry(name.data(), m_catalog, m_entry, valid, m_prompt)) {
        // Refused (its message has been shown): nothing of it to show or remove.
        SetItemText(IDC_CLEANER_INFO, NoEntryInfo().c_str());
        return;
    }
    std::wstring info = base::Format(base::LoadText(IDS_CLEANER_INFO_FORMAT).c_str(), m_entry.m_strDriverName.c_str(),
                                     PortTypeText(m_entry.m_nPortType).c_str(), m_entry.m_strPnpId.c_str());
    if (!valid) info += base::LoadText(IDS_CLEANER_INFO_FAULTY);
    EnableWindow(Item(IDC_CLEANER_START), valid ? TRUE : FALSE);
    m_bEntryValid = valid;
    SetItemText(IDC_CLEANER_INFO, info.c_str());
}

void CCleanerDlg::OnStart() {
    if (!m_bEntryValid || m_bRemoving || !m_pQueue) return;
    CollectDependentFiles(m_entry, m_catalog);

    ShowWindow(m_progress, SW_SHOW);
    EnableWindow(Item(IDC_CLEANER_START), FALSE);
    EnableWindow(Item(IDCANCEL), FALSE);
    EnableWindow(Item(IDC_CLEANER_LIST), FALSE);
    PrepareBar(m_progress);
    UpdateWindow(m_hWnd);
    m_bRemoving = true;

    // The worker removes its own copy of the entry and the catalog and reports
    // through the queue; its last report ends the removal on this thread.
    base::CUiTarget target = m_pQueue->Target();
    IRemovalView* window = this;
    CCleanerDlg* self = this;
    bool started = m_worker.Start([target, window, self, entry = m_entry, catalog = m_catalog]() mutable {
        CPostedRemovalView posted(target, *window);
        RunRemovalSteps(entry, catalog, posted, INF_STEP_OWN_THREAD);
        target.Post([self] { self->OnRemovalFinished(); });
    });
    if (!started) {
        RunRemovalSteps(m_entry, m_catalog, *this, INF_STEP_OWN_THREAD);
        OnRemovalFinished();
    }
}

void CCleanerDlg::OnRemovalFinished() {
    m_worker.Join();  // this was its last report
    m_bRemoving = false;
    ShowStatus(base::LoadText(IDS_CLEANER_STATUS_DONE));
    EnableWindow(Item(IDCANCEL), TRUE);
    EnableWindow(Item(IDC_CLEANER_LIST), TRUE);
    int answer = m_prompt.Show(m_hWnd, base::LoadText(IDS_CLEANER_FINAL_QUESTION), base::LoadText(IDS_CLEANER_CAPTION),
                               MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) {
        ShowWindow(m_hWnd, SW_HIDE);
        RebootSystem();
        // Nothing is left to do; a hidden window must not outlive a restart
        // that Windows refused.
        End(IDOK);
        return;
    }
    EnableWindow(Item(IDC_CLEANER_START), TRUE);
    ShowStatus(L"");
    ShowProgress(0);
}

// ---- CCleanerProgressDlg ----------------------------------------------------------------

CCleanerProgressDlg::CCleanerProgressDlg() : base::CDialog(IDD_CLEANER_PROGRESS) {}

void CCleanerProgressDlg::ShowStatus(const std::wstring& text) { PushText(Item(IDC_CLEANER_STATUS), text); }

void CCleanerProgressDlg::ShowProgress(int position) { PushPosition(Item(IDC_CLEANER_PROGRESS), position); }

int RunCommandLineMode(const std::wstring& entryName, CPrinterCatalog& catalog, CCatalogEntry& entry,
                       CCleanerProgressDlg& progress, base::IUserPrompt& prompt) {
    DetectOsFamily();
    InitCatalogPaths(catalog);
    // A name the catalog does not list (or no catalog at all) gets its own
    // message: the entry's system check would read an absent section as
    // one that supports no system.
    const std::wstring caption = base::LoadText(IDS_CLEANER_CAPTION);
    if (!CatalogFileExists(catalog)) {
        prompt.Show(nullptr, base::LoadText(IDS_CLEANER_NO_CATALOG), caption, MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (!CatalogListsName(catalog.m_strIniPath, entryName)) {
        prompt.Show(nullptr, base::Format(base::LoadText(IDS_CLEANER_NOT_LISTED).c_str(), entryName.c_str()), caption,
                    MB_OK | MB_ICONWARNING);
        return 0;
    }
    int valid = 0;
    if (!ReadCatalogEntry(entryName, catalog, entry, valid, prompt) || !valid) return 0;

    HWND window = progress.CreateModeless(nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    PrepareBar(progress.Item(IDC_CLEANER_PROGRESS));

    CollectDependentFiles(entry, catalog);
    RunRemovalWhilePumping(entry, catalog, progress);

    progress.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_DONE));
    if (prompt.Show(window, base::LoadText(IDS_CLEANER_FINAL_NOTICE), base::LoadText(IDS_CLEANER_PROGRESS_CAPTION),
                    MB_OK | MB_ICONWARNING) == IDOK) {
        RebootSystem();
    } else {
        progress.ShowStatus(L"");
        progress.ShowProgress(0);
    }
    ShowWindow(window, SW_HIDE);
    progress.Destroy();
    return 1;
}
