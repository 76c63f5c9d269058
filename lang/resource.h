// resource.h - resource numbers shared by the language module Lang_KOR and the
// programs that load it. Plain numbers only: every language module uses the
// same numbers, so a program looks its resources up the same way in each.
#ifndef KT204_LANG_RESOURCE_H
#define KT204_LANG_RESOURCE_H

// ---------------------------------------------------------------------------
// Menus and frame icon
// ---------------------------------------------------------------------------
#define IDR_MAINFRAME                   128     // frame menu and program icon
// LoadMenu returns the outer menu; the popup that TrackPopupMenu needs is reached with GetSubMenu
// at index 0.
#define IDR_TRAY_MENU                   130     // tray menu (one popup)

// Tray menu commands
#define ID_TRAY_DIAGNOSIS               32771
// The tray commands run from 32771 to 32778, above 32767, so they need an unsigned 16-bit or a
// wider type: in a signed short 32772 becomes -32764 and no longer equals this macro.
#define ID_TRAY_DRIVER_UPDATE           32772
#define ID_TRAY_PROGRAM_UPDATE          32773
#define ID_TRAY_SETTINGS                32774
#define ID_TRAY_USER_LOG                32775
#define ID_TRAY_PROGRAM_INFO            32776
#define ID_TRAY_EXIT                    32777
// Numbered after the exit command, so a range test from ID_TRAY_DIAGNOSIS to ID_TRAY_EXIT covers
// 32771 to 32777 and leaves this command out.
#define ID_TRAY_MAIN                    32778

// Standard frame commands of menu 128
#define ID_EDIT_COPY                    57634
// These are the values MFC gives to the same names: 57635 is 0xE123. Framework code recognizes a
// standard command by its number, so the gaps, such as 57636 between cut and paste, cannot be
// closed by renumbering.
#define ID_EDIT_CUT                     57635
#define ID_EDIT_PASTE                   57637
#define ID_EDIT_UNDO                    57643
#define ID_APP_ABOUT                    57664
#define ID_APP_EXIT                     57665
// In MFC 59392 (0xE800) and 59393 (0xE801) are also the child window ids of the toolbar and the
// status bar. The stock show and hide handling finds the bar by the command's own number, so
// command and bar have to keep the same value.
#define ID_VIEW_TOOLBAR                 59392
#define ID_VIEW_STATUS_BAR              59393

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------
#define IDD_DOWNLOAD                    102     // transfer window
#define IDD_STATUS_BOX                  103     // "checking the system" box
#define IDD_MAIN_DIALOG                 131     // main dialog (skinned)
#define IDD_DRIVER_LANGUAGE             171     // driver language choice
// For pages 0 to 4 the template number is 188 plus the page number, so page 3 gives 191. Page 5
// breaks the run: 188 + 5 is 193, the restart choice box, while the page itself has 195. A lookup
// by page number has to treat the last page apart.
#define IDD_PAGE_CABLE_GUIDE            188     // wizard page 0
#define IDD_PAGE_SEARCH                 189     // wizard page 1
#define IDD_PAGE_DRIVER_UPDATE          190     // wizard page 2
#define IDD_PAGE_DIAGNOSIS              191     // wizard page 3
// The same number as IDI_WIZARD_STEP. Dialogs and icons are looked up under different resource
// types, so the two do not collide.
#define IDD_PAGE_REINSTALL              192     // wizard page 4
#define IDD_RESTART_CHOICE              193     // restart choice box
#define IDD_PAGE_DRIVER_INSTALL         195     // wizard page 5

// ---------------------------------------------------------------------------
// Control ids. Some numbers serve several dialogs; each role has its own name.
// ---------------------------------------------------------------------------
// 1017: status box text, transfer cancel button, clear-log button, language
// dialog text, wizard page title, restart choice text
#define IDC_STATUS_TEXT                 1017
// A control id has to be unique only among the children of one dialog, so GetDlgItem gives the
// right control as long as it gets the right parent window. One switch cannot list two of these
// names: their case values are equal and it does not compile.
#define IDC_XFER_CANCEL                 1017
#define IDC_MAIN_CLEAR_LOG              1017
#define IDC_LANG_TEXT                   1017
#define IDC_PAGE_TITLE                  1017
#define IDC_RESTART_TEXT                1017

// Transfer window (102)
#define IDC_XFER_PROGRESS               1003
#define IDC_XFER_STATUS                 1015

// Main dialog (131)
#define IDC_MAIN_SIDE_DIAGNOSIS         1000
// The side buttons 1000 to 1004 have the order of their bitmap pairs: the normal picture is 155 +
// 2 * (id - 1000) and the mouse-over picture is one more. This button gives 157 and 158. A number
// inserted in the middle of either run ends the match.
#define IDC_MAIN_SIDE_UPDATE            1001
#define IDC_MAIN_SIDE_SETTINGS          1002
// Also the number of IDC_XFER_PROGRESS in the transfer window, so a handler has to know its dialog
// before it goes by 1003.
#define IDC_MAIN_SIDE_USER_LOG          1003
#define IDC_MAIN_SIDE_PROGRAM_INFO      1004
#define IDC_MAIN_CLOSE                  1005
#define IDC_MAIN_DEFAULTS               1008
#define IDC_MAIN_DRIVER_UPDATE          1010
#define IDC_MAIN_AUTOSTART              1011
#define IDC_MAIN_KEEP_LOG               1012
#define IDC_MAIN_PROGRAM_UPDATE         1013
#define IDC_MAIN_ERROR_REPORT           1014
#define IDC_MAIN_PRODUCT_NAME           1016
#define IDC_MAIN_UPDATE_DRIVER_TEXT     1025
#define IDC_MAIN_UPDATE_PROGRAM_TEXT    1026
// The text ids are 16 above the ids of their options: 1011 goes with 1027 and 1012 with 1028.
#define IDC_MAIN_AUTOSTART_TEXT         1027
#define IDC_MAIN_KEEP_LOG_TEXT          1028
#define IDC_MAIN_HOME_PAGE              1029
#define IDC_MAIN_COPY_KEY               1030
#define IDC_MAIN_LOG_LIST               1031
// 1033 and 1034 are also IDC_PAGE_GROUP and IDC_PAGE_STATUS on the wizard pages. Changing a number
// here does not change it there; each name has to stay in step with the dialog template that uses
// it.
#define IDC_MAIN_SPARE_BUTTON           1033
#define IDC_MAIN_SPARE_LABEL            1034
#define IDC_MAIN_VERSION                1072
#define IDC_MAIN_LABEL_COPYRIGHT        1073
#define IDC_MAIN_LOGO                   1074
#define IDC_MAIN_LABEL_RIGHTS           1075

// Driver language dialog (171); OK and cancel are IDOK and IDCANCEL
#define IDC_LANG_LIST                   1021

// Wizard pages: controls common to several pages
#define IDC_PAGE_GROUP                  1033
#define IDC_PAGE_STATUS                 1034
#define IDC_PAGE_GUIDE                  1045
// Picture controls and bitmaps have no common offset: 1070 and 1071 are 870 above bitmaps 200 and
// 201, but 1065 is 862 above bitmap 203. The bitmap has to be chosen by name, not computed from
// the control.
#define IDC_PIC_SUCCESS                 1065    // bitmap 203
#define IDC_PIC_FAILURE                 1068    // bitmap 202
#define IDC_PIC_DIAGNOSING              1069    // bitmap 206
#define IDC_PIC_DOWNLOAD                1070    // bitmap 200
#define IDC_PIC_UPDATE                  1071    // bitmap 201
// The numbers 8000 to 8007 are one run shared by two kinds: 8000, 8004, 8006 and 8007 are
// controls, while 8001, 8002, 8003 and 8005 are bitmaps. A bitmap load with 8004 asks for a number
// that no bitmap has in this list.
#define IDC_PIC_TROUBLE                 8004    // bitmap 8003

// Cable guide page (188)
#define IDC_CABLE_PICTURE_HINT          1018
// The two introductions are not neighbours: 1025 is for update and 1035 for diagnosis. Their texts
// are neighbours in the opposite order, 61498 for update and 61497 for diagnosis, so text and
// control must be paired by name.
#define IDC_CABLE_INTRO_UPDATE          1025
#define IDC_CABLE_INTRO_DIAG            1035
#define IDC_CABLE_NEXT_HINT             1036
#define IDC_FLASH_PARALLEL              1093
#define IDC_FLASH_USB                   1094
// The labels are 14 above the IDC_FLASH controls: 1093 goes with 1107 and 1094 with 1108. Parallel
// comes before USB in both, as it does in the texts 61500 and 61501.
#define IDC_CABLE_PARALLEL_LABEL        1107
#define IDC_CABLE_USB_LABEL             1108
#define IDC_CABLE_OR                    8000

// Printer search page (189)
#define IDC_SEARCH_LIST                 1019
// The main dialog has the same number for IDC_MAIN_LABEL_COPYRIGHT, so colour or click handling
// shared between dialogs cannot go by 1073 alone.
#define IDC_SEARCH_NOTE                 1073
#define IDC_SEARCH_PICTURE              1076    // bitmap 210
#define IDC_SEARCH_LINK                 1077

// Driver update and reinstall pages (190, 192)
#define IDC_RADIO_RESTART_NOW           1039
// The three choices are consecutive, so CheckRadioButton can take 1039 as the first id and 1041 as
// the last: it checks one and clears the others in that range. An unrelated button must not get a
// number in between.
#define IDC_RADIO_RESTART_LATER         1040
#define IDC_RADIO_CANCEL_INSTALL        1041
#define IDC_BTN_OS_DRIVER_HOWTO         8006

// Diagnosis page (191)
#define IDC_STEP_MARK_CONNECTION        1050
// Marks and step texts are two runs of six in the same order, so a step's text is its mark plus 6:
// this mark, 1051, goes with 1057. The step names 61504 to 61509 keep that order too, so one index
// from 0 to 5 serves all three runs.
#define IDC_STEP_MARK_PORT              1051
#define IDC_STEP_MARK_DEFAULT           1052
#define IDC_STEP_MARK_JOBS              1053
#define IDC_STEP_MARK_OFFLINE           1054
#define IDC_STEP_MARK_TEST_PRINT        1055
#define IDC_STEP_TEXT_CONNECTION        1056
#define IDC_STEP_TEXT_PORT              1057
#define IDC_STEP_TEXT_DEFAULT           1058
#define IDC_STEP_TEXT_JOBS              1059
#define IDC_STEP_TEXT_OFFLINE           1060
#define IDC_STEP_TEXT_TEST_PRINT        1061
// Not part of the step run: a loop over the step texts ends at 1061.
#define IDC_DIAG_STEPS_HEADING          1063
#define IDC_BTN_SITE                    8007

// Restart choice box (193); its button is IDCANCEL
#define IDC_RESTART_RADIO_NOW           1078
// The box has its own ids for the choices that the pages number 1039 to 1041. Adding 39 leads from
// one set to the other: 1040 becomes 1079.
#define IDC_RESTART_RADIO_LATER         1079
#define IDC_RESTART_RADIO_CANCEL        1080

// Driver install page (195)
#define IDC_BTN_FAILURE_GUIDE           1110

// ---------------------------------------------------------------------------
// Bitmaps
// ---------------------------------------------------------------------------
#define IDB_MAIN_CLOSE                  154     // 18 x 18
#define IDB_SIDE_DIAGNOSIS              155     // side buttons, 163 x 42:
#define IDB_SIDE_DIAGNOSIS_HOT          156     //   odd = normal, even = mouse over
#define IDB_SIDE_UPDATE                 157
#define IDB_SIDE_UPDATE_HOT             158
#define IDB_SIDE_SETTINGS               159
#define IDB_SIDE_SETTINGS_HOT           160
#define IDB_SIDE_USER_LOG               161
#define IDB_SIDE_USER_LOG_HOT           162
#define IDB_SIDE_PROGRAM_INFO           163
#define IDB_SIDE_PROGRAM_INFO_HOT       164
#define IDB_BTN_DRIVER_UPDATE           173     // 98 x 22
#define IDB_BTN_ERROR_REPORT            178     // 111 x 19
// The mouse-over rule of the side buttons does not carry over to these pictures: one more than 179
// is 180, the clear-log button.
#define IDB_BTN_DEFAULTS                179     // 98 x 22
#define IDB_BTN_CLEAR_LOG               180     // 98 x 22
#define IDB_BTN_PROGRAM_UPDATE          181     // 98 x 22
#define IDB_SPARE_183                   183     // 163 x 110, not used by the shell
#define IDB_SPARE_185                   185     // 163 x 110, not used by the shell
#define IDB_BTN_LOGO                    253     // 106 x 36
#define IDB_BTN_HOME_PAGE               254     // 129 x 19
#define IDB_BTN_COPY                    256     // 98 x 22, 4 bits
#define IDB_PAGE_MAIN                   700     // main dialog backgrounds, 570 x 300
// The backgrounds count up from 700. From this one on they have the order of the side buttons:
// buttons 1001 to 1004 match 701 to 704. Button 1000 is diagnosis, while 700 is the main page.
#define IDB_PAGE_UPDATE                 701
#define IDB_PAGE_SETTINGS               702
#define IDB_PAGE_USER_LOG               703
#define IDB_PAGE_PROGRAM_INFO           704
// 705 and 706 directly follow the backgrounds but have other sizes, so an index of 5 or 6 on that
// run gives a picture of 163 x 110 or 98 x 22 instead of 570 x 300.
#define IDB_SPARE_705                   705     // 163 x 110, not used by the shell
#define IDB_SPARE_706                   706     // 98 x 22, not used by the shell
#define IDB_WIZ_DOWNLOAD                200     // wizard pictures, 103 x 140
#define IDB_WIZ_UPDATE                  201
#define IDB_WIZ_FAILURE                 202
#define IDB_WIZ_SUCCESS                 203
#define IDB_WIZ_SPARE_205               205
#define IDB_WIZ_DIAGNOSING              206
#define IDB_WIZ_TROUBLE                 8003
#define IDB_WIZ_SEARCH                  210     // 76 x 48
// Rows of a 24-bit bitmap in memory as a DIB are padded to a multiple of four bytes: 467 pixels
// take 1401 bytes and occupy 1404. Code that walks the bits has to step by the padded width.
#define IDB_TESTPAGE_PICTURE            8001    // 467 x 248, 24 bits
#define IDB_TESTPAGE_LOGO               8002    // 147 x 54, 24 bits
#define IDB_WIZ_SPARE_8005              8005    // 150 x 120

// ---------------------------------------------------------------------------
// Icons and cursor
// ---------------------------------------------------------------------------
#define IDI_WIZARD_STEP                 192
#define IDI_TRAY_IDLE                   553
// Frame i, counted from 0, is 554 + i, and the one after it is (i + 1) % 14, so 567 is followed by
// 554. The number just before the run is the idle icon, so an index of -1 shows that instead of a
// frame.
#define IDI_TRAY_ANIM_FIRST             554     // 14 frames, 554 to 567
#define IDI_TRAY_ANIM_LAST              567
// The prefix keeps this name apart from IDC_HAND, the system cursor macro of the Windows headers.
// That cursor is loaded with a null module handle, this one with the handle of the module that
// holds it.
#define IDCUR_HAND                      168     // hand cursor of the picture buttons

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------
// Module identity: language number and language code
#define IDS_LANG_ONE                        57345
// Windows stores strings in blocks of 16, found under number / 16 + 1. 57345 and 57346 are
// therefore entries 1 and 2 of block 3585, away from the texts that start at 61204.
#define IDS_LANG_CODE                       57346

// Transfer window, web service messages and program update questions
#define IDS_XFER_DOWNLOADING                61204
// From 61204 the numbers run without a gap to 61471. They are compiled into both the program and
// the language module, so an entry inserted in the middle shifts those after it, and a module
// built before the shift returns a neighbouring text without an error. A new text takes an unused
// number.
#define IDS_XFER_CONNECTING                 61205
#define IDS_XFER_CANCEL_ASK                 61206
#define IDS_WIZARD_CAPTION_PREFIX           61207
// The first three tips follow the tray commands: 32771 + 28437 is 61208, and the same sum holds
// for the next two. It ends there, since the fourth tip is for driver installation while command
// 32774 is settings.
#define IDS_TIP_DIAGNOSIS                   61208
#define IDS_TIP_DRIVER_UPDATE               61209
#define IDS_TIP_PROGRAM_UPDATE              61210
#define IDS_TIP_DRIVER_INSTALL              61211
#define IDS_OS_INFO_FAILED                  61212
#define IDS_USER_KEY_FAILED                 61213
#define IDS_NETWORK_NOT_READY_ASK           61214
#define IDS_OFFLINE_ASK                     61215
#define IDS_OFFLINE_FAILED                  61216
#define IDS_PROGRAM_ERROR                   61217
#define IDS_PROGRAM_ERROR_FAILED            61218
#define IDS_NETWORK_NOT_READY_FAILED        61219
#define IDS_SERVER_UNREACHABLE              61220
#define IDS_BAD_URL                         61221
#define IDS_THREAD_FAILED                   61222
#define IDS_NETWORK_ERROR                   61223
#define IDS_SERVER_ERROR                    61224
#define IDS_NO_FILE                         61225
#define IDS_CANCELLED                       61226
#define IDS_PROGRAM_UP_TO_DATE              61227
#define IDS_PROGRAM_MUST_UPDATE_ASK         61228
#define IDS_PROGRAM_OPTIONAL_UPDATE_ASK     61229
#define IDS_PROGRAM_UPDATE_DONE             61230
#define IDS_MUST_UPDATE                     61231
#define IDS_PROGRAM_UPDATE_FAILED           61232
#define IDS_RUN_PROGRAM_FAILED              61233
#define IDS_NO_DRIVER_INFO                  61234
#define IDS_UPDATE_MANAGER_MISSING          61235

// Log texts: results and repair steps sent as log records or written as local lines
#define IDS_LOG_DIAG_SUCCESS                61236
// The local lines are no run of their own: 61237, 61275 to 61277 and 61279 lie among the log
// record texts, so a number range cannot tell the two kinds apart.
#define IDS_LOCAL_DIAG_SUCCESS_FMT          61237
#define IDS_STEP_PORT_LPT1                  61238
#define IDS_STEP_PORT_FMT                   61239
#define IDS_STEP_OFFLINE_RELEASED           61240
#define IDS_STEP_PAUSE_RELEASED             61241
#define IDS_STEP_DEFAULT_PRINTER            61242
#define IDS_LOG_JOBS_DELETED                61243
#define IDS_LOG_DRIVER_REMOVED              61244
#define IDS_LOG_UPDATE_INSTALLED_FMT        61245
#define IDS_LOG_OS_DRIVER                   61246
#define IDS_LOG_ADD_DRIVER                  61247
#define IDS_LOG_CLEANER_STARTED             61248
#define IDS_LOG_SCAN_INSTALLED              61249
#define IDS_LOG_SCAN_REMOVED                61250
#define IDS_LOG_JOBS_DELETE_FAILED          61251
#define IDS_LOG_LPT1_FAILED                 61252
// Where a text serves as a printf-style format, its placeholders must agree in type and order
// across the language modules, because the program passes the same arguments whichever module is
// loaded.
#define IDS_LOG_USB_PORT_NAME_FAILED_FMT    61253
#define IDS_LOG_PORT_NAME_FAILED            61254
#define IDS_LOG_PORT_CHANGE_FAILED_FMT      61255
#define IDS_LOG_PORT_CHANGED                61256
#define IDS_LOG_DEFAULT_FAILED              61257
#define IDS_LOG_OFFLINE_FAILED              61258
#define IDS_LOG_TEST_PRINT_FAILED           61259
#define IDS_LOG_REINSTALL_DECLINED          61260
#define IDS_LOG_REINSTALL_ACCEPTED          61261
#define IDS_LOG_REINSTALL_AFTER_INIT_FAILED 61262
#define IDS_LOG_TEST_PRINT_CANCELLED        61263
#define IDS_LOG_DIAG_CANCELLED              61264
#define IDS_LOG_NOT_CONNECTED               61265
#define IDS_LOG_NO_PRINTER_FMT              61266
#define IDS_LOG_NO_PRINTER_AT_ALL           61267
#define IDS_LOG_UNSUPPORTED_DRIVER          61268
#define IDS_LOG_NETWORK_UNREACHABLE         61269
#define IDS_LOG_ADMIN_FAILED                61270
#define IDS_LOG_UNKNOWN_DEVICES_PREFIX      61271
#define IDS_LOG_DEVICES_FOUND_PREFIX        61272
#define IDS_LOG_DOWNLOAD_FAILED             61273
#define IDS_LOG_DOWNLOAD_CANCELLED          61274
#define IDS_LOCAL_PROGRAM_UPDATED_FMT       61275
#define IDS_LOCAL_DIAG_FAILED_FMT           61276
#define IDS_LOCAL_DRIVER_UPDATE_FMT         61277
#define IDS_LOG_ADD_DRIVER_PREPARED         61278
#define IDS_LOCAL_DRIVER_INSTALLED_FMT      61279

// User log page and status box
#define IDS_LOG_CLEAR_ASK                   61280
#define IDS_LOG_COL_DATE                    61281
#define IDS_LOG_COL_TEXT                    61282
#define IDS_NOT_ADMIN                       61283
#define IDS_CHECKING_SYSTEM                 61284
#define IDS_CHECKING_VERSION                61285

// Printer search: page texts, list columns, support words
#define IDS_SEARCH_TITLE                    61286
#define IDS_SEARCH_GATHER_FAILED            61287
#define IDS_SEARCH_NONE_SUPPORTED_TITLE     61288
#define IDS_SEARCH_DONE_TITLE               61289
#define IDS_SEARCH_NETWORK_CHECK            61290
#define IDS_SEARCH_NOTHING_FOUND            61291
#define IDS_SEARCH_ONE_FOUND_TITLE          61292
#define IDS_SEARCH_PICK_DIAG_TITLE          61293
#define IDS_SEARCH_PICK_UPDATE_TITLE        61294
#define IDS_SEARCH_WAIT_GUIDE               61295
#define IDS_SEARCH_FOUND_FMT                61296
#define IDS_SEARCH_OWN_UNSUPPORTED_GUIDE    61297
#define IDS_SEARCH_OTHER_BRAND_GUIDE        61298
#define IDS_STATUS_READING_INFO             61299
#define IDS_SEARCH_STATUS_DRIVERS           61300
#define IDS_SEARCH_STATUS_PORTS             61301
#define IDS_SEARCH_STATUS_SEARCHING         61302
#define IDS_STATUS_CHECK_FAILED             61303
#define IDS_SEARCH_STATUS_SUPPORT           61304
#define IDS_SEARCH_STATUS_DONE              61305
#define IDS_SEARCH_STATUS_MANUAL            61306
#define IDS_SEARCH_SUMMARY_NAME_FMT         61307
#define IDS_SEARCH_SUMMARY_PORT_FMT         61308
#define IDS_SEARCH_SUMMARY_DEVICE           61309
#define IDS_SEARCH_SUMMARY_DRIVER           61310
#define IDS_SEARCH_SUMMARY_DIAG             61311
#define IDS_SEARCH_SUMMARY_UPDATE           61312
#define IDS_SEARCH_SUMMARY_NETWORK          61313
#define IDS_SEARCH_SUMMARY_UNSUPPORTED      61314
#define IDS_SEARCH_NOTE_DIAG                61315
#define IDS_SEARCH_NOTE_UPDATE              61316
#define IDS_SEARCH_SELECT_PRINTER           61317
#define IDS_SELECT_PLEASE                   61318
#define IDS_SEARCH_NETWORK_NO_UPDATE        61319
#define IDS_SEARCH_NO_AUTO_DIAG_FMT         61320
#define IDS_SEARCH_UNSUPPORTED_OWN_FMT      61321
#define IDS_SEARCH_OTHER_BRAND_FMT          61322
#define IDS_SEARCH_UNSUPPORTED_FMT          61323
#define IDS_LANG_SELECT_PLEASE              61324
#define IDS_STATUS_LANG_SELECT              61325
// The four headings are consecutive, so column i, counted from 0, has 61326 + i, and 2 gives the
// support column. IDS_COL_SEARCH, 61547, stands apart and is not reached by that sum.
#define IDS_COL_PRINTER_NAME                61326
#define IDS_COL_PORT                        61327
#define IDS_COL_SUPPORT                     61328
#define IDS_COL_REMARK                      61329
// Diagnosis and search texts alternate: adding 1 leads to the search text of the same answer,
// adding 2 to the next answer. From 61330, diagnosis OK, that gives 61331, search OK, and 61332,
// diagnosis no.
#define IDS_SUPPORT_DIAG_OK                 61330
#define IDS_SUPPORT_SEARCH_OK               61331
#define IDS_SUPPORT_DIAG_NO                 61332
#define IDS_SUPPORT_SEARCH_NO               61333
#define IDS_SUPPORT_NONE_DIAG               61334
#define IDS_SUPPORT_NONE_SEARCH             61335
#define IDS_REMARK_NETWORK                  61336
#define IDS_REMARK_NO_DRIVER                61337
#define IDS_REMARK_REINSTALL                61338

// Driver installation, update and scan driver messages and status lines
#define IDS_UPD_TITLE_SEARCH_FMT            61339
#define IDS_UPD_TITLE_SELECT_LANG           61340
#define IDS_RESUME_STILL_INSTALLED_ASK_FMT  61341
#define IDS_UPD_DOWNLOAD_DONE               61342
#define IDS_RESUME_NOT_INSTALLED_ASK_FMT    61343
#define IDS_RESUME_INSTALL_NEW_ASK_FMT      61344
#define IDS_UPD_PREPARING                   61345
#define IDS_UPD_OS_DRIVER_TITLE_FMT         61346
#define IDS_UPD_OS_DRIVER_GUIDE             61347
#define IDS_UPD_UNKNOWN_METHOD              61348
#define IDS_UPD_ADD_GUIDE                   61349
// Adding 2 leads from a guide to its failure counterpart: 61350 to 61352 for unpacking and 61351
// to 61353 for adding the printer.
#define IDS_MANUAL_UNPACK_GUIDE             61350
#define IDS_MANUAL_ADD_PRINTER_GUIDE        61351
#define IDS_MANUAL_UNPACK_FAILED_GUIDE      61352
#define IDS_MANUAL_ADD_PRINTER_FAILED_GUIDE 61353
#define IDS_UPD_NOT_INSTALLED_ASK_FMT       61354
#define IDS_UPD_NEW_VERSION_ASK_FMT         61355
#define IDS_UPD_REINSTALL_ASK               61356
#define IDS_UPD_TITLE_DOWNLOAD              61357
#define IDS_UPD_INSTALL_CANCELLED_FMT       61358
#define IDS_UPD_REMOVE_CANCELLED_FMT        61359
#define IDS_UPD_TITLE_REMOVE_FMT            61360
#define IDS_UPD_REMOVE_NOTICE               61361
#define IDS_UPD_TITLE_INSTALL_FMT           61362
#define IDS_UPD_NO_NEW_VERSION_FMT          61363
#define IDS_UPD_REMOVED_RESTART             61364
#define IDS_UPD_TITLE_REMOVE_SCAN_FMT       61365
#define IDS_UPD_TITLE_SCAN_INSTALL          61366
#define IDS_UPD_SCAN_REMOVE_CANCELLED       61367
#define IDS_UPD_SCAN_INSTALL_DONE           61368
#define IDS_UPD_REMOVE_SCAN_NOTICE          61369
#define IDS_UPD_TITLE_INSTALL               61370
#define IDS_UPD_TITLE_SETUP_STARTED         61371
#define IDS_UPD_SCAN_SETUP_STARTING         61372
#define IDS_RESUME_MFP_INSTALL_ASK_FMT      61373
#define IDS_UPD_SCAN_REINSTALL_ASK_FMT      61374
#define IDS_UPD_SCAN_INSTALL_ASK_FMT        61375
#define IDS_RESUME_SCAN_REINSTALL_ASK       61376
#define IDS_SHUTDOWN_AFTER_INSTALL          61377
#define IDS_SHUTDOWN_AFTER_REMOVE           61378
#define IDS_UPD_SCAN_FIND_FAILED            61379
#define IDS_UPD_SCAN_DOWNLOAD_FAILED        61380
#define IDS_UPD_SCAN_NOT_INSTALLED_ASK      61381
#define IDS_UPD_STATUS_SEARCHING            61382
#define IDS_UPD_STATUS_SEARCH_FAILED        61383
#define IDS_UPD_STATUS_OS_DRIVER            61384
#define IDS_UPD_STATUS_DOWNLOADING          61385
#define IDS_UPD_STATUS_DOWNLOAD_CANCELLED   61386
#define IDS_UPD_STATUS_REMOVING             61387
#define IDS_UPD_STATUS_INSTALLING           61388
#define IDS_UPD_STATUS_MANUAL_INSTALL       61389
#define IDS_UPD_STATUS_INSTALL_DONE         61390
#define IDS_UPD_STATUS_RUN_FAILED           61391
#define IDS_UPD_STATUS_SEARCH_DONE          61392
#define IDS_UPD_STATUS_DOWNLOAD_FAILED      61393
#define IDS_UPD_STATUS_REMOVE_FAILED        61394
#define IDS_UPD_STATUS_REMOVED              61395
#define IDS_UPD_STATUS_RESTART_NEEDED       61396
#define IDS_UPD_STATUS_INSTALL_CANCELLED    61397
// The scan lines do not mirror the printer lines by a fixed offset. Removing and installing are 11
// above theirs, 61387 to 61398 and 61388 to 61399, but downloading is 17 above, 61385 to 61402.
#define IDS_UPD_STATUS_SCAN_REMOVING        61398
#define IDS_UPD_STATUS_SCAN_INSTALLING      61399
#define IDS_UPD_STATUS_SCAN_CANCELLED       61400
#define IDS_UPD_STATUS_SCAN_FAILED          61401
#define IDS_UPD_STATUS_SCAN_DOWNLOADING     61402

// Diagnosis steps, results and restart questions
#define IDS_DIAG_TITLE_FMT                  61403
#define IDS_DIAG_NOT_CONNECTED_FMT          61404
#define IDS_DIAG_NO_PRINTER_GUIDE           61405
#define IDS_DIAG_CHECK_CABLE_USB_GUIDE      61406
#define IDS_DIAG_CHECK_CABLE_LPT_GUIDE      61407
#define IDS_DIAG_NOT_CONNECTED_GUIDE        61408
#define IDS_DIAG_PORT_CHANGE_FAILED         61409
#define IDS_DIAG_PORT_FAILED_GUIDE          61410
#define IDS_DIAG_PORT_INFO_FAILED           61411
#define IDS_DIAG_UNKNOWN_PORT               61412
#define IDS_DIAG_DEFAULT_FAILED             61413
#define IDS_DIAG_DEFAULT_FAILED_GUIDE       61414
// Title and guide are neighbours, title first. Offline comes before jobs here, whereas the step
// names have jobs, 61507, before offline, 61508, so a step index does not lead to these texts.
#define IDS_DIAG_OFFLINE_FAILED_TITLE       61415
#define IDS_DIAG_OFFLINE_FAILED_GUIDE       61416
#define IDS_DIAG_JOBS_FAILED_TITLE          61417
#define IDS_DIAG_JOBS_FAILED_GUIDE          61418
#define IDS_DIAG_TEST_PRINT_ASK             61419
#define IDS_DIAG_NO_REPAIR_INTRO            61420
#define IDS_DIAG_TEST_CANCELLED_TITLE       61421
#define IDS_DIAG_TEST_PRINTED_ASK           61422
#define IDS_DIAG_TEST_WRONG_TITLE           61423
#define IDS_DIAG_TEST_WRONG_GUIDE           61424
#define IDS_DIAG_DONE_TITLE_FMT             61425
#define IDS_DIAG_REPAIRS_INTRO              61426
#define IDS_TESTPAGE_ERROR_TITLE            61427
#define IDS_DIAG_REINSTALL_ASK              61428
#define IDS_DIAG_PRINT_INIT_FAILED          61429
#define IDS_DIAG_TEST_FAILED_GUIDE          61430
// Failure lines stand between the steps, so step and status line do not advance together:
// connection is 61431, but port is 61433 and the test print starts at 61438.
#define IDS_DIAG_STATUS_CONNECTION          61431
#define IDS_DIAG_STATUS_FAILED              61432
#define IDS_DIAG_STATUS_PORT                61433
#define IDS_DIAG_STATUS_DEFAULT             61434
#define IDS_DIAG_STATUS_ONLINE              61435
#define IDS_DIAG_STATUS_JOBS                61436
#define IDS_DIAG_STATUS_JOBS_FAILED         61437
#define IDS_DIAG_STATUS_TEST_PREPARE        61438
#define IDS_DIAG_STATUS_TEST_PRINTING       61439
#define IDS_DIAG_STATUS_TEST_CANCELLED      61440
#define IDS_TESTPAGE_ERROR_STATUS           61441
#define IDS_DIAG_STATUS_DONE                61442
#define IDS_DIAG_STATUS_REINSTALL           61443
#define IDS_DIAG_STATUS_TEST_DELETING       61444
// The titles go printer, scan, MFP, while the texts below go MFP, scan, first for now and then for
// cancel. The printer has a title in this run but no such texts, so the rows cannot share one
// index.
#define IDS_REBOOT_PRINTER_TITLE            61445
#define IDS_REBOOT_SCAN_TITLE               61446
#define IDS_REBOOT_MFP_TITLE                61447
#define IDS_REBOOT_MFP_NOW                  61448
#define IDS_REBOOT_SCAN_NOW                 61449
#define IDS_REBOOT_MFP_CANCEL               61450
#define IDS_REBOOT_SCAN_CANCEL              61451

// Repair summary lines, driver language dialog and version line
#define IDS_DETAIL_DEFAULT_SET              61452
// The repair lines go default, offline, pause, port. The IDS_STEP texts begin with the port,
// 61238, and end with the default printer, 61242, so the two sets have to be paired by name.
#define IDS_DETAIL_OFFLINE_RELEASED         61453
#define IDS_DETAIL_PAUSE_RELEASED           61454
#define IDS_DETAIL_PORT_CHANGED             61455
#define IDS_LANG_DLG_NOT_INSTALLED_FMT      61456
#define IDS_LANG_DLG_NEW_DRIVER_FMT         61457
#define IDS_LANG_DLG_REINSTALL_FMT          61458
#define IDS_LANG_ENTRY_FMT                  61459

// Test page texts and fonts
#define IDS_TESTPAGE_NAME                   61460
#define IDS_TESTPAGE_DOC_NAME               61461
#define IDS_PRODUCT_NAME                    61462
#define IDS_TESTPAGE_HEADER                 61463
#define IDS_TESTPAGE_INFO                   61464
#define IDS_TESTPAGE_TIME_FMT               61465
#define IDS_TESTPAGE_PRINTER_FMT            61466
#define IDS_TESTPAGE_DRIVER_FMT             61467
#define IDS_TESTPAGE_THANKS                 61468
#define IDS_URL_MAKER_SITE                  61469
#define IDS_TESTPAGE_FONT_TITLE             61470
// The unbroken run ends here: 61472 and 61473 have no name, and the next text is 61474. LoadString
// returns 0 for a number the module does not hold.
#define IDS_TESTPAGE_FONT_TEXT              61471

// Wizard button captions and the close tooltip
#define IDS_BTN_DONE                        61474
#define IDS_BTN_FINISH                      61475
#define IDS_BTN_CANCEL                      61476
#define IDS_BTN_NEXT                        61477
#define IDS_BTN_BACK                        61478
#define IDS_TIP_CLOSE                       61479

// Firmware texts, plug-in question, web addresses and date format
#define IDS_FIRMWARE_UPDATE                 61480
#define IDS_FIRMWARE_UPDATE_ASK             61481
#define IDS_FIRMWARE_UPDATE_DONE            61482
#define IDS_PLUGIN_ASK                      61483
#define IDS_URL_ERROR_REPORT                61484
#define IDS_URL_MAKER_HOME                  61485
#define IDS_URL_SUPPORT_HOME                61486
#define IDS_URL_DRIVER_DOWNLOAD             61487
// The date format lies between web addresses, 61484 to 61487 and 61489 to 61490. A loop over the
// whole stretch would take this text for an address.
#define IDS_DATE_FORMAT                     61488
#define IDS_URL_FAQ                         61489
#define IDS_URL_HELP                        61490

// Wizard page texts: restart choices, cable guide, diagnosis steps, guide buttons
#define IDS_RESTART_TITLE                   61491
// The short texts keep the order now, later, cancel of the radio buttons 1078 to 1080. The long
// ones, 61514 to 61516, match 1039 to 1041 in the same way.
#define IDS_RESTART_NOW_SHORT               61492
#define IDS_RESTART_LATER_SHORT             61493
#define IDS_RESTART_CANCEL_SHORT            61494
#define IDS_STATUS_BOX_INITIAL              61495
#define IDS_LANG_DLG_DEFAULT                61496
#define IDS_CABLE_INTRO_DIAG                61497
#define IDS_CABLE_INTRO_UPDATE              61498
#define IDS_CABLE_PICTURE_HINT              61499
#define IDS_CABLE_PARALLEL                  61500
#define IDS_CABLE_USB                       61501
#define IDS_CABLE_NEXT_HINT                 61502
#define IDS_DIAG_PAGE_TITLE                 61503
#define IDS_STEP_CONNECTION                 61504
#define IDS_STEP_PORT                       61505
#define IDS_STEP_DEFAULT                    61506
#define IDS_STEP_JOBS                       61507
#define IDS_STEP_OFFLINE                    61508
#define IDS_STEP_TEST_PRINT                 61509
#define IDS_GUIDE_BTN_HELP                  61510
#define IDS_GUIDE_BTN_OS_DRIVER             61511
#define IDS_GUIDE_BTN_FAILURE               61512
#define IDS_UPD_PAGE_TITLE                  61513
#define IDS_RADIO_RESTART_NOW               61514
#define IDS_RADIO_RESTART_LATER             61515
#define IDS_RADIO_CANCEL_INSTALL            61516
#define IDS_PAGE_NAME_SEARCH                61517
#define IDS_PAGE_NAME_DIAGNOSIS             61518
#define IDS_SEARCH_PAGE_TITLE               61519
#define IDS_SEARCH_PAGE_NOTE                61520

// Main dialog texts, product name, version, OK and cancel
#define IDS_MAIN_DRIVER_UPDATE_TEXT         61521
#define IDS_MAIN_PROGRAM_UPDATE_TEXT        61522
#define IDS_MAIN_PROGRAM_INFO_TEXT          61523
// Adding 2 leads from the description of an option to its check text: 61524 to 61526 and 61525 to
// 61527.
#define IDS_MAIN_AUTOSTART_TEXT             61524
#define IDS_MAIN_KEEP_LOG_TEXT              61525
#define IDS_MAIN_AUTOSTART_CHECK            61526
#define IDS_MAIN_KEEP_LOG_CHECK             61527
#define IDS_MAIN_PRODUCT_LABEL              61528
#define IDS_MAIN_VERSION_FMT                61529
// Cancel comes before OK, the reverse of the Windows button ids IDOK, 1, and IDCANCEL, 2. The text
// for a button id is 61532 - id, so 1 gives 61531 and 2 gives 61530; adding the id to a base would
// swap the captions.
#define IDS_CANCEL                          61530
#define IDS_OK                              61531

// Installation completion, test page, page margins, network printers
#define IDS_INSTALL_DONE_GUIDE_FMT          61532
#define IDS_INSTALL_DONE_TITLE              61533
#define IDS_INSTALL_STATUS_CHECK            61534
#define IDS_TEST_PAGE_CANCELLED             61535
#define IDS_TEST_PAGE_PRINTING              61536
#define IDS_TEST_PAGE_DELETING              61537
#define IDS_MANUAL_NOT_INSTALLED            61538
#define IDS_LOG_NEW_INSTALLED_FMT           61539
#define IDS_MARGIN_RESET_ASK                61540
#define IDS_DIAG_NETWORK_SERVER_FAILED      61541
// Numbered away from the other cable texts, 61497 to 61502, so a loop over those does not load it.
#define IDS_CABLE_OR                        61542
#define IDS_LOG_PAUSE_FAILED                61543
#define IDS_LOG_OFFLINE_PAUSE_FAILED        61544
#define IDS_NETWORK_SUFFIX_FMT              61545
#define IDS_UPD_SCAN_INSTALL_CANCELLED      61546
#define IDS_COL_SEARCH                      61547
// The list leaves 61548 to 61559 unassigned before this entry.
#define IDS_DOWNLOAD_NOT_TRUSTED_FMT        61560

// Network printers: the print-port check and finding a printer again on the
// local network (61700-61749)
#define IDS_NET_PRINT_PORT_REFUSED          61700
// Ten of the block's 50 numbers are in use, so the next text takes 61710 and 40 numbers remain.
#define IDS_NET_LOG_PRINT_PORT_REFUSED      61701
#define IDS_NET_SEARCHING_FMT               61702
#define IDS_NET_FOUND_ASK_FMT               61703
#define IDS_NET_SEVERAL_ASK_FMT             61704
#define IDS_NET_REPOINTED_STEP_FMT          61705
#define IDS_NET_REPOINTED_DETAIL_FMT        61706
#define IDS_NET_LOG_REPOINTED_FMT           61707
#define IDS_NET_LOG_NOT_FOUND               61708
#define IDS_NET_LOG_REPOINT_FAILED          61709
// 61800-61839: working without the web service (remembered support answers,
// steps skipped for want of the service, the queue of log records to send)
#define IDS_OFFLINE_NOTICE_FMT              61800
// Six of this block's 40 numbers are in use, so the next text takes 61806. The numbers 61750 to
// 61799 belong to neither block.
#define IDS_OFFLINE_DATE_FMT                61801
#define IDS_OFFLINE_SCAN_SKIPPED            61802
#define IDS_OFFLINE_REINSTALL_SKIPPED       61803
#define IDS_LOG_QUEUE_DROPPED_FMT           61804
#define IDS_OFFLINE_DIAG_DONE               61805

#endif // KT204_LANG_RESOURCE_H
