// Resource numbers of the cleaner's own resources.
#pragma once

#define IDD_CLEANER_DIALOG 102
#define IDR_CLEANER_ICON 128
#define IDD_CLEANER_PROGRESS 130

#define IDC_CLEANER_PROGRESS 1000
#define IDC_CLEANER_LIST 1001
#define IDC_CLEANER_STATUS 1002
#define IDC_CLEANER_INFO 1003
#define IDC_CLEANER_START 1004
