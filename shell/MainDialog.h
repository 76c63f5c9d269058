// The main dialog: five pages on the painted skin, a column of page buttons
// on the left, opened from the tray. Modeless; the frame holds the one that
// is open, and the object deletes itself once its window is gone.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "SkinDialog.h"
#include "controls/PictureButton.h"

class CKT204Frame;

// Pages of the main dialog (3 is not used).
enum MainDialogPage { PAGE_MAIN = 1, PAGE_UPDATE = 2, PAGE_SETTINGS = 4, PAGE_USER_LOG = 5, PAGE_PROGRAM_INFO = 6 };

class CMainDialog : public CSkinDialog {
public:
    // Makes the dialog on page, opening from the cursor point, in the layout
    // of the language code ("KOR" Korean, any other the other layout), and
    // shows it. Null when its window cannot be made.
    static CMainDialog* Open(CKT204Frame& frame, int page, POINT cursor, const std::wstring& language);

    int Page() const { return m_nPage; }
    bool IsKoreanLayout() const { return m_strLanguage == L"KOR"; }

private:
    CMainDialog(CKT204Frame& frame, int page, POINT cursor, const std::wstring& language);
    ~CMainDialog() override = default;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalDestroy() override;

    void OnCommand(int id, HWND control);
    void ShowPage();
    void SelectPage(int page);
    void PlaceControls(int page, bool current);
    void LoadUserLog();
    // The user log list's tip: the whole entry of the row under the pointer
    // (the text column shows only its beginning).
    void MakeLogTip();
    void OnLogListMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LogListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void WriteChecks();
    void CopyUserKey();
    void PostToFrame(UINT msg, WPARAM wParam, LPARAM lParam);
    void SaveSettingsNow();
    void Place(int id, int x, int y, int cx = -1, int cy = -1);
    void ShowItem(int id, bool show);
    CPictureButton& Button(int id) { return m_buttons[id]; }

    CKT204Frame& m_frame;
    std::wstring m_strLanguage;
    int m_nPage;
    size_t m_nLogEntries = 0;
    int m_bAutoExec = 0;
    int m_bKeepLog = 1;
    std::map<int, CPictureButton> m_buttons;
    HWND m_hLogTip = nullptr;
    WNDPROC m_pfnLogListProc = nullptr;
    int m_nTipRow = -1;        // the row the tip shows
    std::wstring m_strTip;     // its text, while the tip asks for it
    // Set while a command runs: the window can go away inside it (a message
    // box's loop), and the object is deleted only once the command is over.
    int m_nCommandDepth = 0;
    bool m_bDeletePending = false;
};
