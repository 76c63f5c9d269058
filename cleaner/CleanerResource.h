// Resource numbers of the cleaner's own resources. Plain definitions: the
// resource compiler reads this header too.
#pragma once

// Windows and icon.
#define IDD_CLEANER_DIALOG 102
#define IDR_CLEANER_ICON 128
#define IDD_CLEANER_PROGRESS 130

// Controls of the two windows.
#define IDC_CLEANER_PROGRESS 1000
#define IDC_CLEANER_LIST 1001
#define IDC_CLEANER_STATUS 1002
#define IDC_CLEANER_INFO 1003
#define IDC_CLEANER_START 1004

// Texts.
#define IDS_CLEANER_CAPTION 3000           // the main window and the catalog's message
#define IDS_CLEANER_PROGRESS_CAPTION 3001  // the progress window and the final notice
#define IDS_CLEANER_INFO_FORMAT 3002       // driver, port text, device ID
#define IDS_CLEANER_INFO_FAULTY 3003       // added for a faulty entry
#define IDS_CLEANER_PORT_LPT 3004          // port texts by PORT_TYPE
#define IDS_CLEANER_PORT_USB 3005
#define IDS_CLEANER_PORT_LPT_USB 3006
#define IDS_CLEANER_PORT_OTHER 3007
#define IDS_CLEANER_STATUS_PRINTERS 3010  // status lines before steps 1, 2, 5, 6 and 7, and at the end
#define IDS_CLEANER_STATUS_DRIVER 3011
#define IDS_CLEANER_STATUS_FILES 3012
#define IDS_CLEANER_STATUS_INF 3013
#define IDS_CLEANER_STATUS_REGISTRY 3014
#define IDS_CLEANER_STATUS_DONE 3015
#define IDS_CLEANER_FINAL_QUESTION 3020  // the window's question after a removal
#define IDS_CLEANER_FINAL_NOTICE 3021    // command-line mode's notice after a removal
#define IDS_CLEANER_OS_UNSUPPORTED 3022  // an entry that does not support the running system

// 61640-61649: why command-line mode removes nothing and why the window's
// list is empty (the entry the main program names is not in the catalog;
// the catalog file is missing).
#define IDS_CLEANER_NOT_LISTED 61640      // command line: the name, not in [PrinterLists]
#define IDS_CLEANER_NO_CATALOG 61641      // command line: no catalog file
#define IDS_CLEANER_NO_CATALOG_LIST 61642 // the window's status line: no catalog file
