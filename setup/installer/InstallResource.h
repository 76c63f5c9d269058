// Resource numbers of the installer, which carries its resources itself.
#pragma once

// Texts
#define IDS_INSTALL_CAPTION 1        // wizard caption
#define IDS_INSTALL_WELCOME_TEXT 2   // welcome page
#define IDS_INSTALL_WORKING_TEXT 3   // install page
#define IDS_INSTALL_END_TEXT 4       // final page
#define IDS_INSTALL_CANCEL_ASK 5     // Cancel on the welcome page
#define IDS_INSTALL_UNPACK_FAILED 6  // the program archive could not be unpacked
#define IDS_INSTALL_START_FAILED 7   // a program did not start
#define IDS_INSTALL_WORKER_FAILED 8  // the install worker could not be started

#define IDI_INSTALL 128
#define IDD_INSTALL_WELCOME 129
#define IDD_INSTALL_PROGRESS 130
#define IDD_INSTALL_END 131
#define IDB_INSTALL_PICTURE 133

#define IDC_INSTALL_PROGRESS 1000
#define IDC_INSTALL_TEXT 1001      // welcome and install pages
#define IDC_INSTALL_END_TEXT 1002  // final page
