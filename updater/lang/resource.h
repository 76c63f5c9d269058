// resource.h - resource numbers of the update manager's language module
// Lang_OTHER_KOR that have no name of their own in lang/resource.h. The
// module uses the main program's numbers for the texts both programs show
// (the transfer window's status lines and cancel question); the names here
// are for the numbers whose meaning is the update manager's own.
#ifndef KT204_UPDATER_LANG_RESOURCE_H
#define KT204_UPDATER_LANG_RESOURCE_H

// Transfer window: caption of the cancel button ("취소")
#define IDS_UPDATER_XFER_CANCEL             61476

#endif // KT204_UPDATER_LANG_RESOURCE_H
