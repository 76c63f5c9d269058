#include <windows.h>
#include <commctrl.h>

#include "core/ProgramSettings.h"
#include "KT204PropertySheet.h"
#include "lang/resource.h"

void SearchColumns(int mode, const std::wstring& programLng, SearchColumn columns[4]) {
    bool korean = programLng == L"KOR";
    columns[0] = {IDS_COL_PRINTER_NAME, korean ? 160 : 210};
    columns[1] = {IDS_COL_PORT, korean ? 70 : 65};
    columns[2] = {static_cast<UINT>(mode == WIZARD_DIAGNOSIS ? IDS_COL_SUPPORT : IDS_COL_SEARCH), korean ? 75 : 80};
    columns[3] = {IDS_COL_REMARK, korean ? 135 : 100};
}

// The search itself arrives with its own change.
void RunSearchTask(CKT204PropertySheet& sheet) { sheet.View().PostState(WS_BTN_NONE, WS_PAGE_GUIDE); }

LRESULT SearchPageNext(CKT204PropertySheet&, int) { return 0; }

void SearchPageCancel(CKT204PropertySheet&) {}
