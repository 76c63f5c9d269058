// Resource numbers of the update manager: the program file's own resources
// and those of its language module ("Lang_OTHER_" + language code + ".dll"),
// which the module's script and the update manager's code both take from
// here. Plain numbers only: every language module of the update manager uses
// the same numbers. No Windows header: the update manager's rules use them too.
#ifndef KT204_UPDATE_RESOURCE_H
#define KT204_UPDATE_RESOURCE_H

// ---------------------------------------------------------------------------
// The program file
// ---------------------------------------------------------------------------
#define UPD_IDI_PROGRAM 128  // program icon

// ---------------------------------------------------------------------------
// The language module: the update manager's own texts
// ---------------------------------------------------------------------------
#define UPD_IDS_TITLE 57344            // application title, program group and its shortcut
#define UPD_IDS_LANGUAGE_NUMBER 57345  // sent as c_languagecode
#define UPD_IDS_LANGUAGE_CODE 57346    // the module's language code

// Download failures (the update manager asks no question and never repeats)
#define UPD_IDS_NETWORK_NOT_READY 61214
#define UPD_IDS_OFFLINE 61215
#define UPD_IDS_SERVER_UNREACHABLE 61220
#define UPD_IDS_BAD_URL 61221
#define UPD_IDS_THREAD_FAILED 61222
#define UPD_IDS_NETWORK_ERROR 61223
#define UPD_IDS_SERVER_ERROR 61224
#define UPD_IDS_NO_FILE 61225

// Installing the update
#define UPD_IDS_RUN_FAILED 61233       // a program could not be started
#define UPD_IDS_UNPACK_FAILED 61541    // unpacking failed
#define UPD_IDS_SECOND_SHORTCUT 61542  // the second program-group shortcut and its target file
#define UPD_IDS_NOT_TRUSTED 61543      // an update whose programs failed the signature check (%s: the file)
#define UPD_IDS_NOT_PUT_BACK 61544     // an update that failed and could not put every replaced file back
// 61600-61619: the work state across a restart
#define UPD_IDS_NOT_INSTALLED 61600  // an update that was not installed; the installed program stays as it was

// ---------------------------------------------------------------------------
// The language module: the transfer window. The transfer window (shared with
// the main program) looks these up under the numbers of the main program's
// language module, so they are the same here.
// ---------------------------------------------------------------------------
#define UPD_IDD_DOWNLOAD 102        // the window
#define UPD_IDC_XFER_PROGRESS 1003  // progress in KB
#define UPD_IDC_XFER_STATUS 1015    // status line
#define UPD_IDC_XFER_CANCEL 1017    // cancel button (its text is set at run time)
#define UPD_IDS_XFER_DOWNLOADING 61204
#define UPD_IDS_XFER_CONNECTING 61205
#define UPD_IDS_XFER_CANCEL_ASK 61206
#define UPD_IDS_XFER_CANCEL_BUTTON 61476

#endif
