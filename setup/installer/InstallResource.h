// Resource numbers of the installer, which carries its resources itself.
#pragma once

#define IDS_INSTALL_CAPTION     1       // wizard caption
#define IDI_INSTALL             128
#define IDD_INSTALL_WELCOME     129
#define IDD_INSTALL_PROGRESS    130
#define IDD_INSTALL_END         131
#define IDB_INSTALL_PICTURE     133

#define IDC_INSTALL_PROGRESS    1000
#define IDC_INSTALL_TEXT        1001    // welcome and install pages
#define IDC_INSTALL_END_TEXT    1002    // final page
